// Owners of the handles the programs open: each closes what it holds when
// it goes out of scope, so that no return can leak one. Not copyable, but
// movable, so that a routine hands back an owner rather than a raw handle.
// All are one template and so offer the same operations: get() the raw
// handle, valid() whether one is held, Release() closes early where the
// order matters (a library freed before a box is shown) and may be called
// again, Detach() hands it to a caller outside the owners.
#pragma once

#include "system_dlls.h"

// Traits name the handle's type, the value that holds nothing, the other
// values that do not count as held, and how a held one is closed.
template <typename Traits>
class ScopedHandle {
public:
    typedef typename Traits::Handle Handle;

    ScopedHandle() : handle_(Traits::None()) {}
    explicit ScopedHandle(Handle handle) : handle_(handle) {}
    ~ScopedHandle() { Release(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ScopedHandle(ScopedHandle&& other) : handle_(other.Detach()) {}
    ScopedHandle& operator=(ScopedHandle&& other) {
        if (this != &other) {
            Release();
            handle_ = other.Detach();
        }
        return *this;
    }

    Handle get() const { return handle_; }
    bool valid() const { return Traits::Held(handle_); }
    void Release() {
        if (valid()) Traits::Close(handle_);
        handle_ = Traits::None();
    }
    // Hands the handle over to the caller, who closes it from now on.
    Handle Detach() {
        Handle held = handle_;
        handle_ = Traits::None();
        return held;
    }

protected:
    // Where an opening call leaves the handle: emptied first.
    Handle* Receive() {
        Release();
        return &handle_;
    }

private:
    Handle handle_;
};

struct KeyTraits {
    typedef HKEY Handle;
    static HKEY None() { return NULL; }
    static bool Held(HKEY key) { return key != NULL; }
    static void Close(HKEY key) { sys::RegCloseKey(key); }
};

struct LibraryTraits {
    typedef HMODULE Handle;
    static HMODULE None() { return NULL; }
    static bool Held(HMODULE module) { return module != NULL; }
    static void Close(HMODULE module) { FreeLibrary(module); }
};

struct HeapTraits {
    typedef void* Handle;
    static void* None() { return NULL; }
    static bool Held(void* data) { return data != NULL; }
    static void Close(void* data) { HeapFree(GetProcessHeap(), 0, data); }
};

// LocalAlloc'ed memory the system hands out (a security descriptor, the
// split command line).
struct LocalTraits {
    typedef void* Handle;
    static void* None() { return NULL; }
    static bool Held(void* data) { return data != NULL; }
    static void Close(void* data) { LocalFree(data); }
};

// Any kernel object; CreateFileW's INVALID_HANDLE_VALUE is none too.
struct KernelTraits {
    typedef HANDLE Handle;
    static HANDLE None() { return INVALID_HANDLE_VALUE; }
    static bool Held(HANDLE handle) { return handle != INVALID_HANDLE_VALUE && handle != NULL; }
    static void Close(HANDLE handle) { CloseHandle(handle); }
};

// FindFirstFileW's search.
struct SearchTraits {
    typedef HANDLE Handle;
    static HANDLE None() { return INVALID_HANDLE_VALUE; }
    static bool Held(HANDLE handle) { return handle != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) { FindClose(handle); }
};

// A registry key, opened through the system folder's advapi32.
class KeyHandle : public ScopedHandle<KeyTraits> {
public:
    // The result of RegOpenKeyExW; the key is held only on ERROR_SUCCESS.
    LSTATUS Open(HKEY root, const wchar_t* path, REGSAM access) {
        HKEY* key = Receive();
        LSTATUS result = sys::RegOpenKeyExW(root, path, 0, access, key);
        if (result != ERROR_SUCCESS) *key = NULL;
        return result;
    }
    // RegCreateKeyExW: opens the key, creating it (and the keys above it)
    // when missing; it then gets the security its parent hands down.
    LSTATUS Create(HKEY root, const wchar_t* path, REGSAM access) {
        HKEY* key = Receive();
        LSTATUS result = sys::RegCreateKeyExW(root, path, 0, NULL, 0, access, NULL, key, NULL);
        if (result != ERROR_SUCCESS) *key = NULL;
        return result;
    }
};

typedef ScopedHandle<LibraryTraits> LibraryHandle;  // a loaded library
typedef ScopedHandle<KernelTraits> FileHandle;      // a file, or any kernel object
typedef ScopedHandle<SearchTraits> SearchHandle;    // a search of FindFirstFileW
typedef ScopedHandle<LocalTraits> LocalMemory;      // memory to LocalFree

// A zeroed block of the process heap; none when it could not be had.
class HeapBlock : public ScopedHandle<HeapTraits> {
public:
    HeapBlock() = default;
    explicit HeapBlock(SIZE_T size) : ScopedHandle(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size)) {}
};
