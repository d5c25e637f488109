// The check of Setup.exe's version resources before the platform's version
// reader sees them. The reader trusts the file: a resource entry that lies
// about its position or size, or a version block whose lengths run past
// their parent, makes it read outside what it mapped or copied, and the
// launcher would crash instead of showing its box. Nothing here runs or
// maps the file; it is read with ReadFile, piece by piece, each piece
// checked against the file's size first.
#include "launcher.h"

#include "scoped_handles.h"

namespace {

const WORD kVersionType = 16;        // RT_VERSION
const DWORD kMaxSections = 96;       // the PE format's own limit
const DWORD kMaxBlock = 0x10000;     // wLength is 16 bits
const int kMaxDepth = 8;             // the version tree is four levels deep

class FileReader {
public:
    explicit FileReader(const wchar_t* path)
        : file_(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL)) {
        LARGE_INTEGER size;
        if (file_.valid() && GetFileSizeEx(file_.get(), &size))
            size_ = size.QuadPart < 0xFFFFFFFFLL ? static_cast<DWORD>(size.QuadPart) : 0xFFFFFFFFu;
    }

    DWORD size() const { return size_; }

    // The whole piece or false.
    bool Read(DWORD offset, void* to, DWORD count) const {
        if (!file_.valid() || offset > size_ || count > size_ - offset) return false;
        LARGE_INTEGER at;
        at.QuadPart = offset;
        DWORD got = 0;
        return SetFilePointerEx(file_.get(), at, NULL, FILE_BEGIN) && ReadFile(file_.get(), to, count, &got, NULL) &&
               got == count;
    }

private:
    FileHandle file_;
    DWORD size_ = 0;
};

struct Image {
    DWORD sizeOfImage = 0;
    DWORD sectionCount = 0;
    IMAGE_SECTION_HEADER sections[kMaxSections];
    DWORD resourceRva = 0;
    DWORD resourceSize = 0;
};

// The file offset of [rva, rva + count), when one section holds all of it
// both in the image and in the file.
bool FileOffsetOf(const Image& image, const FileReader& file, DWORD rva, DWORD count, DWORD* offset) {
    if (rva > image.sizeOfImage || count > image.sizeOfImage - rva) return false;
    for (DWORD i = 0; i < image.sectionCount; ++i) {
        const IMAGE_SECTION_HEADER& s = image.sections[i];
        DWORD extent = s.SizeOfRawData;
        if (s.Misc.VirtualSize != 0 && s.Misc.VirtualSize < extent) extent = s.Misc.VirtualSize;
        if (rva < s.VirtualAddress || rva - s.VirtualAddress > extent || count > extent - (rva - s.VirtualAddress))
            continue;
        DWORD inFile = rva - s.VirtualAddress;
        if (s.PointerToRawData > file.size() || inFile > file.size() - s.PointerToRawData ||
            count > file.size() - s.PointerToRawData - inFile)
            return false;
        *offset = s.PointerToRawData + inFile;
        return true;
    }
    return false;
}

bool ReadImage(const FileReader& file, Image* image) {
    IMAGE_DOS_HEADER dos;
    if (!file.Read(0, &dos, sizeof(dos)) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0) return false;
    const DWORD nt = static_cast<DWORD>(dos.e_lfanew);
    DWORD signature = 0;
    IMAGE_FILE_HEADER header;
    WORD magic = 0;
    if (!file.Read(nt, &signature, sizeof(signature)) || signature != IMAGE_NT_SIGNATURE ||
        !file.Read(nt + 4, &header, sizeof(header)) || header.NumberOfSections > kMaxSections)
        return false;
    const DWORD optional = nt + 4 + sizeof(IMAGE_FILE_HEADER);
    if (!file.Read(optional, &magic, sizeof(magic))) return false;

    // Both layouts: a 64-bit installer is read the same way.
    DWORD directoryCount = 0;
    IMAGE_DATA_DIRECTORY resources = {};
    if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        IMAGE_OPTIONAL_HEADER32 h;
        if (header.SizeOfOptionalHeader < sizeof(h) || !file.Read(optional, &h, sizeof(h))) return false;
        image->sizeOfImage = h.SizeOfImage;
        directoryCount = h.NumberOfRvaAndSizes;
        resources = h.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    } else if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        IMAGE_OPTIONAL_HEADER64 h;
        if (header.SizeOfOptionalHeader < sizeof(h) || !file.Read(optional, &h, sizeof(h))) return false;
        image->sizeOfImage = h.SizeOfImage;
        directoryCount = h.NumberOfRvaAndSizes;
        resources = h.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    } else {
        return false;
    }
    image->sectionCount = header.NumberOfSections;
    if (!file.Read(optional + header.SizeOfOptionalHeader, image->sections,
                   image->sectionCount * sizeof(IMAGE_SECTION_HEADER)))
        return false;
    if (directoryCount > IMAGE_DIRECTORY_ENTRY_RESOURCE) {
        image->resourceRva = resources.VirtualAddress;
        image->resourceSize = resources.Size;
    }
    return true;
}

// The resource tree: every offset is relative to its start and must stay
// inside it, which one section of the file holds whole.
class ResourceTree {
public:
    ResourceTree(const FileReader& file, const Image& image) : file_(file), image_(image) {}

    bool Open() {
        return image_.resourceSize >= sizeof(IMAGE_RESOURCE_DIRECTORY) &&
               FileOffsetOf(image_, file_, image_.resourceRva, image_.resourceSize, &start_);
    }

    // The number of entries of the directory at `offset`; false when they
    // do not all lie inside the tree.
    bool Directory(DWORD offset, DWORD* count) const {
        IMAGE_RESOURCE_DIRECTORY directory;
        if (!Piece(offset, &directory, sizeof(directory))) return false;
        *count = static_cast<DWORD>(directory.NumberOfNamedEntries) + directory.NumberOfIdEntries;
        return *count * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY) <= image_.resourceSize - offset - sizeof(directory);
    }

    bool Entry(DWORD directory, DWORD index, IMAGE_RESOURCE_DIRECTORY_ENTRY* entry) const {
        return Piece(directory + sizeof(IMAGE_RESOURCE_DIRECTORY) + index * sizeof(*entry), entry, sizeof(*entry));
    }

    bool Piece(DWORD offset, void* to, DWORD count) const {
        if (offset > image_.resourceSize || count > image_.resourceSize - offset) return false;
        return file_.Read(start_ + offset, to, count);
    }

private:
    const FileReader& file_;
    const Image& image_;
    DWORD start_ = 0;
};

DWORD Align4(DWORD offset) { return (offset + 3) & ~3u; }

// One node of a version block and everything below it: its length stays
// within its parent, its key ends within it, its value and its children
// stay within it. `end` is where the parent ends.
bool NodeIsSound(const BYTE* block, DWORD offset, DWORD end, int depth) {
    if (depth > kMaxDepth || offset > end || end - offset < 3 * sizeof(WORD)) return false;
    const WORD* header = reinterpret_cast<const WORD*>(block + offset);
    const DWORD length = header[0], valueLength = header[1], type = header[2];
    if (length < 3 * sizeof(WORD) || length > end - offset || type > 1) return false;
    const DWORD nodeEnd = offset + length;

    DWORD at = offset + 3 * sizeof(WORD);
    for (;; at += sizeof(WCHAR)) {
        if (at + sizeof(WCHAR) > nodeEnd) return false;
        if (*reinterpret_cast<const WCHAR*>(block + at) == 0) break;
    }
    const DWORD value = Align4(at + sizeof(WCHAR));
    const DWORD valueBytes = valueLength * (type ? sizeof(WCHAR) : 1);
    if (value > nodeEnd ? valueBytes != 0 : valueBytes > nodeEnd - value) return false;

    // A child of length 0 ends the list, for the reader as here (padding
    // after a value that got shorter reads as one).
    for (DWORD child = Align4(value + valueBytes); child < nodeEnd;) {
        const WORD childLength = *reinterpret_cast<const WORD*>(block + child);
        if (childLength == 0) break;
        if (!NodeIsSound(block, child, nodeEnd, depth + 1)) return false;
        child += Align4(childLength);
    }
    return true;
}

// One version resource: where its data entry points, and the block there.
bool DataIsSound(const FileReader& file, const Image& image, const ResourceTree& tree, DWORD entryOffset) {
    IMAGE_RESOURCE_DATA_ENTRY entry;
    DWORD at = 0;
    if (!tree.Piece(entryOffset, &entry, sizeof(entry)) || entry.Size > kMaxBlock ||
        !FileOffsetOf(image, file, entry.OffsetToData, entry.Size, &at))
        return false;
    BYTE block[kMaxBlock + sizeof(DWORD)];  // a length read at the very end stays inside
    if (!file.Read(at, block, entry.Size)) return false;
    return NodeIsSound(block, 0, entry.Size, 0);
}

}  // namespace

bool VersionResourceIsSound(const wchar_t* path) {
    FileReader file(path);
    Image image;
    if (!ReadImage(file, &image)) return false;
    if (image.resourceRva == 0 || image.resourceSize == 0) return true;  // nothing for the reader to trust

    ResourceTree tree(file, image);
    DWORD typeCount = 0;
    if (!tree.Open() || !tree.Directory(0, &typeCount)) return false;
    for (DWORD t = 0; t < typeCount; ++t) {
        IMAGE_RESOURCE_DIRECTORY_ENTRY type;
        if (!tree.Entry(0, t, &type)) return false;
        if (type.NameIsString || type.Id != kVersionType) continue;
        DWORD nameCount = 0;
        if (!type.DataIsDirectory || !tree.Directory(type.OffsetToDirectory, &nameCount)) return false;
        for (DWORD n = 0; n < nameCount; ++n) {
            IMAGE_RESOURCE_DIRECTORY_ENTRY name;
            DWORD languageCount = 0;
            if (!tree.Entry(type.OffsetToDirectory, n, &name) || !name.DataIsDirectory ||
                !tree.Directory(name.OffsetToDirectory, &languageCount))
                return false;
            for (DWORD l = 0; l < languageCount; ++l) {
                IMAGE_RESOURCE_DIRECTORY_ENTRY language;
                if (!tree.Entry(name.OffsetToDirectory, l, &language) || language.DataIsDirectory ||
                    !DataIsSound(file, image, tree, language.OffsetToData))
                    return false;
            }
        }
    }
    return true;
}
