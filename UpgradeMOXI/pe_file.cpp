#include "pe_file.h"

PeFile::PeFile(const wchar_t* path)
    : file_(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL)) {
    LARGE_INTEGER size;
    if (file_.valid() && GetFileSizeEx(file_.get(), &size))
        size_ = size.QuadPart < 0xFFFFFFFFLL ? static_cast<DWORD>(size.QuadPart) : 0xFFFFFFFFu;
    valid_ = file_.valid() && ReadHeaders();
}

bool PeFile::Read(DWORD offset, void* to, DWORD count) const {
    if (!file_.valid() || offset > size_ || count > size_ - offset) return false;
    LARGE_INTEGER at;
    at.QuadPart = offset;
    DWORD got = 0;
    return SetFilePointerEx(file_.get(), at, NULL, FILE_BEGIN) && ReadFile(file_.get(), to, count, &got, NULL) &&
           got == count;
}

bool PeFile::ReadHeaders() {
    IMAGE_DOS_HEADER dos;
    if (!Read(0, &dos, sizeof(dos)) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0) return false;
    const DWORD nt = static_cast<DWORD>(dos.e_lfanew);
    DWORD signature = 0;
    IMAGE_FILE_HEADER header;
    WORD magic = 0;
    if (!Read(nt, &signature, sizeof(signature)) || signature != IMAGE_NT_SIGNATURE ||
        !Read(nt + 4, &header, sizeof(header)) || header.NumberOfSections > kMaxSections)
        return false;
    const DWORD optional = nt + 4 + sizeof(IMAGE_FILE_HEADER);
    if (!Read(optional, &magic, sizeof(magic))) return false;

    const IMAGE_DATA_DIRECTORY* directories = NULL;
    IMAGE_OPTIONAL_HEADER32 h32;
    IMAGE_OPTIONAL_HEADER64 h64;
    if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        if (header.SizeOfOptionalHeader < sizeof(h32) || !Read(optional, &h32, sizeof(h32))) return false;
        sizeOfImage_ = h32.SizeOfImage;
        directoryCount_ = h32.NumberOfRvaAndSizes;
        directories = h32.DataDirectory;
    } else if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        if (header.SizeOfOptionalHeader < sizeof(h64) || !Read(optional, &h64, sizeof(h64))) return false;
        sizeOfImage_ = h64.SizeOfImage;
        directoryCount_ = h64.NumberOfRvaAndSizes;
        directories = h64.DataDirectory;
    } else {
        return false;
    }
    if (directoryCount_ > IMAGE_NUMBEROF_DIRECTORY_ENTRIES) directoryCount_ = IMAGE_NUMBEROF_DIRECTORY_ENTRIES;
    for (DWORD i = 0; i < directoryCount_; ++i) directories_[i] = directories[i];
    machine_ = header.Machine;
    characteristics_ = header.Characteristics;
    sectionCount_ = header.NumberOfSections;
    return Read(optional + header.SizeOfOptionalHeader, sections_, sectionCount_ * sizeof(IMAGE_SECTION_HEADER));
}

IMAGE_DATA_DIRECTORY PeFile::Directory(unsigned int index) const {
    if (index < directoryCount_) return directories_[index];
    IMAGE_DATA_DIRECTORY none = {0, 0};
    return none;
}

bool PeFile::FileOffsetOf(DWORD rva, DWORD count, DWORD* offset) const {
    if (rva > sizeOfImage_ || count > sizeOfImage_ - rva) return false;
    for (DWORD i = 0; i < sectionCount_; ++i) {
        const IMAGE_SECTION_HEADER& s = sections_[i];
        DWORD extent = s.SizeOfRawData;
        if (s.Misc.VirtualSize != 0 && s.Misc.VirtualSize < extent) extent = s.Misc.VirtualSize;
        if (rva < s.VirtualAddress || rva - s.VirtualAddress > extent || count > extent - (rva - s.VirtualAddress))
            continue;
        DWORD inFile = rva - s.VirtualAddress;
        if (s.PointerToRawData > size_ || inFile > size_ - s.PointerToRawData ||
            count > size_ - s.PointerToRawData - inFile)
            return false;
        *offset = s.PointerToRawData + inFile;
        return true;
    }
    return false;
}

bool PeFile::ReadAt(DWORD rva, void* to, DWORD count) const {
    DWORD offset = 0;
    return FileOffsetOf(rva, count, &offset) && Read(offset, to, count);
}

bool PeFile::ReadText(DWORD rva, char* to, size_t capacity) const {
    for (size_t i = 0; i < capacity; ++i) {
        if (!ReadAt(rva + static_cast<DWORD>(i), to + i, 1)) return false;
        if (to[i] == 0) return true;
    }
    return false;
}
