#include "pe_file.h"

#include <utility>

namespace {

const DWORD kPage = 0x1000;
const DWORD kSector = 0x200;    // file positions are rounded to it, whatever FileAlignment says
const DWORD kMaxSections = 96;  // the loader maps no more

DWORD RoundUp(DWORD value, DWORD unit) { return (value + unit - 1) & ~(unit - 1); }

void Zero(BYTE* at, DWORD count) {
    for (DWORD i = 0; i < count; ++i) at[i] = 0;
}

// Fields of the image at any address (x86 reads them unaligned).
typedef DWORD __attribute__((aligned(1))) UnalignedDword;
typedef WORD __attribute__((aligned(1))) UnalignedWord;
DWORD Field32(const BYTE* at) { return *reinterpret_cast<const UnalignedDword*>(at); }
WORD Field16(const BYTE* at) { return *reinterpret_cast<const UnalignedWord*>(at); }

// The NT headers as the loader's checks read them: fields past a short
// optional header read as what follows it, or as 0.
struct NtHeaders {
    DWORD signature;
    IMAGE_FILE_HEADER file;
    union {
        IMAGE_OPTIONAL_HEADER32 h32;
        IMAGE_OPTIONAL_HEADER64 h64;
    };
};

}  // namespace

PeFile::PeFile(const wchar_t* path) {
    FileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    LARGE_INTEGER size;
    if (!file.valid() || !GetFileSizeEx(file.get(), &size)) return;
    // Past 4 GiB no 32-bit position of the headers can reach the end.
    fileSize_ = size.QuadPart < 0xFFFFF000LL ? static_cast<DWORD>(size.QuadPart) : 0xFFFFF000u;
    status_ = Load(file.get());
    if (status_ != kImage) {
        imageBlock_.Release();
        image_ = nullptr;
        size_ = 0;
    }
}

// `count` bytes of the file at `offset`, to `to`; bytes past the end of the
// file read as zeros, as in a mapped page. False, with the status, when the
// read fails or all reads together pass the bound.
bool PeFile::ReadInto(HANDLE file, DWORD offset, DWORD count, BYTE* to) {
    const DWORD inFile = offset >= fileSize_ ? 0 : fileSize_ - offset < count ? fileSize_ - offset : count;
    Zero(to + inFile, count - inFile);
    readBytes_ += inFile;
    if (readBytes_ > kMaxImageSize) {
        status_ = kPastBound;
        return false;
    }
    OVERLAPPED position = {};
    position.Offset = offset;
    DWORD got = 0;
    if (!inFile || (ReadFile(file, to, inFile, &got, &position) && got == inFile)) return true;
    status_ = kUnread;
    return false;
}

// What the headers say about the layout, for the steps after them.
struct PeFile::Layout {
    DWORD sectionAlignment, fileAlignment;
    DWORD total;          // the image's size, rounded
    DWORD table;          // where the section table starts in the file
    DWORD count;          // of sections
    DWORD headerSize;     // bytes of header to map, at most the file
    DWORD sizeOfHeaders;  // as the header says
};

// The headers, checked as the loader checks them, then a section table
// copied out of them, then the sections mapped over them. Each step answers
// kImage when the image may still be laid out. The steps are inlined into
// it, so that the launcher does not grow for their names.
PeFile::Status PeFile::Load(HANDLE file) {
    Layout layout = {};
    HeapBlock table;
    Status status = ReadHeaders(file, &layout);
    if (status == kImage) status = MapHeaders(file, layout);
    if (status == kImage) status = CopySectionTable(layout, &table);
    if (status == kImage) status = MapSections(file, layout, static_cast<const IMAGE_SECTION_HEADER*>(table.get()));
    return status;
}

__attribute__((always_inline)) inline PeFile::Status PeFile::ReadHeaders(HANDLE file, Layout* layout) {
    IMAGE_DOS_HEADER dos;
    NtHeaders nt = {};
    if (!ReadInto(file, 0, sizeof(dos), reinterpret_cast<BYTE*>(&dos))) return status_;
    if (fileSize_ < sizeof(dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0) return kNotImage;
    const DWORD at = static_cast<DWORD>(dos.e_lfanew);
    if (!ReadInto(file, at, sizeof(nt), reinterpret_cast<BYTE*>(&nt))) return status_;
    if (at >= fileSize_ || fileSize_ - at < 4 + IMAGE_SIZEOF_FILE_HEADER || nt.signature != IMAGE_NT_SIGNATURE)
        return kNotImage;

    // The fields the layout needs, of either kind of optional header.
    const bool wide = wide_ = nt.h32.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    machine_ = nt.file.Machine;
    characteristics_ = nt.file.Characteristics;
    if (wide ? machine_ != IMAGE_FILE_MACHINE_AMD64
             : nt.h32.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC || machine_ != IMAGE_FILE_MACHINE_I386)
        return kNotImage;
    headers_ = true;
    layout->sectionAlignment = nt.h32.SectionAlignment;
    layout->fileAlignment = nt.h32.FileAlignment;
    const DWORD imageSize = nt.h32.SizeOfImage, headerFields = layout->sizeOfHeaders = nt.h32.SizeOfHeaders;
    directoryCount_ = wide ? nt.h64.NumberOfRvaAndSizes : nt.h32.NumberOfRvaAndSizes;
    const IMAGE_DATA_DIRECTORY* directories = wide ? nt.h64.DataDirectory : nt.h32.DataDirectory;
    for (DWORD i = 0; i < directoryCount_ && i < IMAGE_NUMBEROF_DIRECTORY_ENTRIES; ++i)
        directories_[i] = directories[i];

    // The image rounded to the larger of a page and the section alignment.
    const DWORD mask = layout->sectionAlignment - 1 > kPage - 1 ? layout->sectionAlignment - 1 : kPage - 1;
    if (imageSize > kMaxImageSize || mask >= kMaxImageSize) return kPastBound;
    const DWORD total = layout->total = (imageSize + mask) & ~mask;
    if (total > kMaxImageSize) return kPastBound;

    // The header: at least up to the end of the section table.
    const DWORD count = layout->count = nt.file.NumberOfSections;
    const DWORD table = layout->table = at + 4 + IMAGE_SIZEOF_FILE_HEADER + nt.file.SizeOfOptionalHeader;
    const DWORD tableEnd = table + count * sizeof(IMAGE_SECTION_HEADER);
    DWORD headerSize = headerFields > tableEnd ? headerFields : tableEnd;
    if (count > kMaxSections || tableEnd > total || headerSize > total) return kNotImage;
    if (headerSize > fileSize_) headerSize = fileSize_;
    layout->headerSize = headerSize;
    const DWORD headerEnd = RoundUp(headerSize, kPage);
    const DWORD optionalSize = wide ? sizeof(nt.h64) : sizeof(nt.h32);
    if (at + 4 + IMAGE_SIZEOF_FILE_HEADER + optionalSize > headerEnd || tableEnd > headerEnd) return kNotImage;
    return kImage;
}

// The image's memory, a byte for each of its pages after it (whether the
// image gives read access there), and the header in it, readable.
__attribute__((always_inline)) inline PeFile::Status PeFile::MapHeaders(HANDLE file, const Layout& layout) {
    size_ = layout.total;
    HeapBlock fresh(size_ + size_ / kPage);
    if (!fresh.valid()) return kNoMemory;
    imageBlock_ = std::move(fresh);
    image_ = static_cast<BYTE*>(imageBlock_.get());
    readable_ = image_ + size_;
    MarkPages(0, layout.headerSize, 1);
    return ReadInto(file, 0, layout.headerSize, image_) ? kImage : status_;
}

// Pages [rva, rva + count) readable or not, as the loader protects them.
void PeFile::MarkPages(DWORD rva, DWORD count, BYTE readable) {
    for (DWORD page = rva / kPage; page < size_ / kPage && page * kPage < rva + count; ++page)
        readable_[page] = readable;
}

// The section table as the header holds it, before any section is mapped
// over it; on the heap, so that no frame of the programs outgrows a page of
// the stack.
__attribute__((always_inline)) inline PeFile::Status PeFile::CopySectionTable(const Layout& layout,
                                                                              HeapBlock* table) const {
    const DWORD bytes = layout.count * sizeof(IMAGE_SECTION_HEADER);
    HeapBlock copy(bytes + 1);
    if (!copy.valid()) return kNoMemory;
    for (DWORD i = 0; i < bytes; ++i) static_cast<BYTE*>(copy.get())[i] = image_[layout.table + i];
    *table = std::move(copy);
    return kImage;
}

__attribute__((always_inline)) inline PeFile::Status PeFile::MapSections(HANDLE file, const Layout& layout,
                                                                         const IMAGE_SECTION_HEADER* sections) {
    const DWORD count = layout.count, total = layout.total;
    const DWORD fileEnd = RoundUp(fileSize_, kSector);

    if (layout.sectionAlignment & (kPage - 1)) {
        // Sections aligned below a page: the loader maps the file as it is,
        // and only when every section lies where its address says.
        if (layout.fileAlignment != layout.sectionAlignment) return kNotImage;
        for (DWORD i = 0; i < count; ++i)
            if (sections[i].VirtualAddress != sections[i].PointerToRawData) return kNotImage;
        const DWORD flat = RoundUp(fileSize_, kPage) < total ? RoundUp(fileSize_, kPage) : total;
        MarkPages(0, total, 1);
        return ReadInto(file, 0, flat, image_) ? kImage : status_;
    }

    for (DWORD i = 0; i < count; ++i) {
        const IMAGE_SECTION_HEADER& s = sections[i];
        const DWORD va = s.VirtualAddress, extent = s.Misc.VirtualSize ? s.Misc.VirtualSize : s.SizeOfRawData;
        // The loader maps no section over the headers, nor at an address
        // its alignment does not allow.
        if (va < layout.sizeOfHeaders || va % layout.sectionAlignment || va > total || extent > total) return kNotImage;
        const DWORD mapSize = RoundUp(extent, kPage);
        if (mapSize > total - va) return kNotImage;
        // Read access where the section asks for it (written pages are
        // copied on write, so readable too); none elsewhere.
        MarkPages(va, mapSize, (s.Characteristics & (IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE)) != 0);
        // The raw data from its sector, at most as far as the section reaches.
        const DWORD fileStart = s.PointerToRawData & ~(kSector - 1);
        DWORD fileSize = s.SizeOfRawData >= mapSize
                             ? mapSize
                             : RoundUp(s.SizeOfRawData + (s.PointerToRawData & (kSector - 1)), kSector);
        if (fileSize > mapSize) fileSize = mapSize;
        const bool beyond = fileStart > fileEnd || fileSize > fileEnd - fileStart;

        DWORD zeroEnd = RoundUp(fileSize, kPage);
        if ((s.Characteristics & IMAGE_SCN_MEM_SHARED) && (s.Characteristics & IMAGE_SCN_MEM_WRITE)) {
            // Mapped from a copy of its data, with zeros up to its whole size.
            if (s.PointerToRawData && beyond) return kNotImage;
            if (!s.PointerToRawData) fileSize = 0;
            zeroEnd = mapSize;
        } else {
            if (!s.PointerToRawData || !fileSize) continue;
            if (s.PointerToRawData >= fileSize_ || beyond) return kNotImage;
        }
        if (!ReadInto(file, fileStart, fileSize, image_ + va)) return status_;
        Zero(image_ + va + fileSize, zeroEnd - fileSize);
    }
    return kImage;
}

IMAGE_DATA_DIRECTORY PeFile::Directory(unsigned int index) const {
    IMAGE_DATA_DIRECTORY none = {0, 0};
    return index < directoryCount_ && index < IMAGE_NUMBEROF_DIRECTORY_ENTRIES ? directories_[index] : none;
}

const BYTE* PeFile::At(DWORD rva, DWORD count) const {
    if (!image_ || rva > size_ || count > size_ - rva) return nullptr;
    for (DWORD page = rva / kPage; page * kPage < rva + count; ++page)
        if (!readable_[page]) return nullptr;
    return image_ + rva;
}

DWORD PeFile::Dword(DWORD rva, bool* inside) const {
    const BYTE* at = At(rva, 4);
    *inside = *inside && at;
    return at ? Field32(at) : 0;
}

WORD PeFile::Word(DWORD rva, bool* inside) const {
    const BYTE* at = At(rva, 2);
    *inside = *inside && at;
    return at ? Field16(at) : 0;
}

const char* PeFile::Text(DWORD rva, DWORD capacity) const {
    for (DWORD at = rva; At(at, 1) && at - rva < capacity; ++at)
        if (!image_[at]) return reinterpret_cast<const char*>(image_ + rva);
    return nullptr;
}

namespace {

// strcmp of the image's text at `rva` with `name`, as far as the bytes
// decide it; false when the image ends first (the loader would read past).
bool CompareText(const PeFile& file, DWORD rva, const char* name, int* order) {
    for (DWORD i = 0;; ++i) {
        const BYTE* at = file.At(rva + i, 1);
        if (!at || rva + i < rva) return false;
        const int difference = *at - static_cast<unsigned char>(name[i]);
        if (difference || !*at) {
            *order = difference;
            return true;
        }
    }
}

struct ExportTables {
    DWORD names, ordinals, functions, nameCount, functionCount, base;
};

bool ReadExportTables(const PeFile& file, ExportTables* tables) {
    const IMAGE_DATA_DIRECTORY directory = file.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    const BYTE* exports = directory.VirtualAddress ? file.At(directory.VirtualAddress, 40) : nullptr;
    if (!exports) return false;
    tables->base = Field32(exports + 16);
    tables->functionCount = Field32(exports + 20);
    tables->nameCount = Field32(exports + 24);
    tables->functions = Field32(exports + 28);
    tables->names = Field32(exports + 32);
    tables->ordinals = Field32(exports + 36);
    // The loader's search takes the count as a signed int.
    if (tables->nameCount > 0x7FFFFFFF) tables->nameCount = 0;
    return true;
}

// Entry `index` of the function table: no function for an index past it or
// an address of 0; a forwarder inside the export directory.
PeFile::ExportKind Function(const PeFile& file, const ExportTables& t, DWORD index, DWORD* rva) {
    if (index >= t.functionCount) return PeFile::kExportMissing;
    bool inside = true;
    *rva = file.Dword(t.functions + 4 * index, &inside);
    if (!inside || t.functions + 4 * index < t.functions) return PeFile::kExportUnreadable;
    const IMAGE_DATA_DIRECTORY directory = file.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (!*rva) return PeFile::kExportMissing;
    if (*rva >= directory.VirtualAddress && *rva - directory.VirtualAddress < directory.Size)
        return PeFile::kExportForwarded;
    return *rva < file.imageSize() ? PeFile::kExportFound : PeFile::kExportOutside;
}

}  // namespace

PeFile::ExportKind PeFile::FindExport(const char* name, DWORD* rva) const {
    ExportTables t;
    if (!ReadExportTables(*this, &t))
        return Directory(IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress ? kExportUnreadable : kExportMissing;
    long min = 0, max = static_cast<long>(t.nameCount) - 1;
    while (min <= max) {
        const long pos = (min + max) / 2;
        bool inside = true;
        const DWORD nameRva = Dword(t.names + 4 * static_cast<DWORD>(pos), &inside);
        int order = 0;
        if (!inside || !CompareText(*this, nameRva, name, &order)) return kExportUnreadable;
        if (order > 0) {
            max = pos - 1;
        } else if (order < 0) {
            min = pos + 1;
        } else {
            const DWORD ordinal = Word(t.ordinals + 2 * static_cast<DWORD>(pos), &inside);
            return inside ? Function(*this, t, ordinal, rva) : kExportUnreadable;
        }
    }
    return kExportMissing;
}

PeFile::ExportKind PeFile::FindOrdinal(DWORD ordinal, DWORD* rva) const {
    ExportTables t;
    if (!ReadExportTables(*this, &t))
        return Directory(IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress ? kExportUnreadable : kExportMissing;
    return Function(*this, t, ordinal - t.base, rva);
}

bool PeFile::HasExportStartingWith(const char* prefix) const {
    ExportTables t;
    if (!ReadExportTables(*this, &t)) return false;
    // The first name not ordered before the prefix.
    DWORD low = 0, high = t.nameCount;
    while (low < high) {
        const DWORD mid = low + (high - low) / 2;
        bool inside = true;
        int order = 0;
        if (!CompareText(*this, Dword(t.names + 4 * mid, &inside), prefix, &order) || !inside) return false;
        if (order < 0)
            low = mid + 1;
        else
            high = mid;
    }
    bool inside = true;
    const DWORD nameRva = low < t.nameCount ? Dword(t.names + 4 * low, &inside) : 0;
    for (DWORD i = 0; inside && nameRva && prefix[i]; ++i) {
        const BYTE* at = At(nameRva + i, 1);
        if (!at || *at != static_cast<unsigned char>(prefix[i])) return false;
    }
    return inside && nameRva;
}

const BYTE* PeFile::Descriptor(DWORD index) const {
    const DWORD first = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress;
    return first < size_ && index < (size_ - first) / 20 ? At(first + 20 * index, 20) : nullptr;
}

PeFile::ImportStep PeFile::ImportedDll(DWORD index, const char** name) const {
    if (!Directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress) return kImportEnd;
    const BYTE* descriptor = Descriptor(index);
    if (!descriptor) return kImportUnreadable;
    if (!Field32(descriptor + 12) || !Field32(descriptor + 16)) return kImportEnd;
    *name = Text(Field32(descriptor + 12), MAX_PATH);
    return *name ? kImportName : kImportUnreadable;
}

PeFile::ImportStep PeFile::ImportedFunction(DWORD index, DWORD thunk, const char** name, DWORD* ordinal) const {
    const BYTE* descriptor = Descriptor(index);
    if (!descriptor || wide_) return kImportUnreadable;
    const DWORD table = Field32(descriptor) ? Field32(descriptor) : Field32(descriptor + 16);
    bool inside = table < size_ && thunk < (size_ - table) / 4;
    const DWORD entry = inside ? Dword(table + 4 * thunk, &inside) : 0;
    if (!inside) return kImportUnreadable;
    if (!entry) return kImportEnd;
    if (entry & IMAGE_ORDINAL_FLAG32) {
        *ordinal = entry & 0xFFFF;
        return kImportOrdinal;
    }
    *name = entry < size_ - 2 ? Text(entry + 2, 256) : nullptr;
    return *name ? kImportName : kImportUnreadable;
}
