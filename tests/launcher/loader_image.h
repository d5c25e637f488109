// The loader's own view of a file, for the tests of the launcher's reader:
// the file mapped as an image with LoadLibraryExW and
// LOAD_LIBRARY_AS_IMAGE_RESOURCE (the loader's checks of the layout and its
// page protections; nothing run), or refused.
#pragma once

#include <windows.h>

#include <string>

#include "../fixtures/crafted_pe.h"

namespace launcher_test {

// Whether the image gives read access to all of [at, at + bytes).
inline bool Readable(const BYTE* at, size_t bytes) {
    const DWORD read = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                       PAGE_EXECUTE_WRITECOPY;
    // Addresses as numbers: one the file holds may lie anywhere.
    const UINT_PTR first = reinterpret_cast<UINT_PTR>(at), end = first + bytes;
    if (end < first) return false;
    for (UINT_PTR next = first; next < end;) {
        MEMORY_BASIC_INFORMATION region = {};
        if (!VirtualQuery(reinterpret_cast<const void*>(next), &region, sizeof(region)) || region.State != MEM_COMMIT ||
            !(region.Protect & read))
            return false;
        next = reinterpret_cast<UINT_PTR>(region.BaseAddress) + region.RegionSize;
        if (!next) return true;  // the last region of the address space
    }
    return true;
}

// The file as the loader maps it, while the object lives. Wine keeps the
// image of a file it mapped: a file written again under the same name is
// seen as it was, so each file to map needs a name of its own.
struct LoaderImage {
    explicit LoaderImage(const std::wstring& path)
        : module(LoadLibraryExW(path.c_str(), NULL, LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~LoaderImage() {
        if (module) FreeLibrary(module);
    }
    LoaderImage(const LoaderImage&) = delete;
    LoaderImage& operator=(const LoaderImage&) = delete;
    // The image's address `rva`, any number the file holds (an address
    // outside the image is no pointer arithmetic past it); null when the
    // loader refused the file.
    const BYTE* At(DWORD rva) const {
        return base() ? reinterpret_cast<const BYTE*>(reinterpret_cast<UINT_PTR>(base()) + rva) : nullptr;
    }
    // The image's address; null when the loader refused the file.
    const BYTE* base() const {
        return module ? reinterpret_cast<const BYTE*>(reinterpret_cast<UINT_PTR>(module) & ~UINT_PTR(3)) : nullptr;
    }
    HMODULE module;
};

// The resource directory's address as the file's header gives it.
inline DWORD ResourceRva(const std::string& file) {
    const DWORD nt = crafted::Get32(file, 0x3C);
    return crafted::Get32(file, nt + 24 + 96 + 8 * IMAGE_DIRECTORY_ENTRY_RESOURCE);
}

}  // namespace launcher_test
