// Setup.exe's ProductVersion, from one reading of the file (PeFile) and
// nothing else: the platform's version reader never sees it. The steps are
// the platform's own, so that what it takes from a sound file is taken
// here too: FindResourceW's search for the version resource (type 16, name
// 1, the neutral language's fallbacks), GetFileVersionInfoW's copy of it,
// and VerQueryValueW's walk of the block. Where the platform would read
// outside what it mapped or copied, this reader stops and refuses the file.
#include "launcher.h"

#include "pe_file.h"

#include <utility>

namespace {

const WORD kVersionType = 16;           // RT_VERSION
const WORD kVersionName = 1;            // VS_VERSION_INFO
const DWORD kMaxVersionData = 0x40000;  // four times what a 16-bit block length can describe

enum Found { kFound, kAbsent, kUnsafe };

// ---------------------------------------------------------------- the resource

// The loader's binary search of a directory's ID entries (they follow the
// named ones): it compares the low 16 bits of each entry's name, so an
// entry whose string bit is set is found by its low word too. An entry of
// the wrong kind (directory or data) ends the search.
Found FindById(const PeFile& image, DWORD root, DWORD directory, WORD id, bool wantDirectory, DWORD* target) {
    bool inside = true;
    const long named = image.Word(directory + 12, &inside), ids = image.Word(directory + 14, &inside);
    long min = named, max = named + ids - 1;
    while (inside && min <= max) {
        const long pos = (min + max) / 2;
        const DWORD entry = directory + 16 + 8 * static_cast<DWORD>(pos);
        const WORD entryId = LOWORD(image.Dword(entry, &inside));
        const DWORD offset = image.Dword(entry + 4, &inside);
        if (inside && entryId == id) {
            if (((offset & 0x80000000u) != 0) != wantDirectory) return kAbsent;
            *target = root + (offset & 0x7FFFFFFFu);
            return kFound;
        }
        if (entryId > id)
            max = pos - 1;
        else
            min = pos + 1;
    }
    return inside ? kAbsent : kUnsafe;
}

// The version resource's data entry in the language directory: the
// neutral language, the thread's, the user's and the system's (each also
// with its sublanguage neutral), English, and then the first data entry.
Found FindLanguage(const PeFile& image, DWORD root, DWORD directory, DWORD* entry) {
    const LANGID user = LANGIDFROMLCID(GetUserDefaultLCID()), system = LANGIDFROMLCID(GetSystemDefaultLCID());
    const LANGID tries[] = {0,
                            LANGIDFROMLCID(GetThreadLocale()),
                            user,
                            static_cast<LANGID>(PRIMARYLANGID(user)),
                            system,
                            static_cast<LANGID>(PRIMARYLANGID(system)),
                            MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT)};
    for (LANGID language : tries) {
        const Found found = FindById(image, root, directory, language, false, entry);
        if (found != kAbsent) return found;
    }
    bool inside = true;
    const DWORD count = static_cast<DWORD>(image.Word(directory + 12, &inside)) + image.Word(directory + 14, &inside);
    for (DWORD i = 0; inside && i < count; ++i) {
        const DWORD offset = image.Dword(directory + 16 + 8 * i + 4, &inside);
        if (inside && !(offset & 0x80000000u)) {
            *entry = root + offset;
            return kFound;
        }
    }
    return inside ? kAbsent : kUnsafe;
}

// ---------------------------------------------------------------- the block

// GetFileVersionInfoW's copy: the data, then zeros up to twice its size
// and four bytes more, with "FE2X" written at the root's length where that
// fits. Every read is checked against this copy.
class VersionBlock {
public:
    bool Copy(const BYTE* data, DWORD size) {
        size_ = 2 * size + 4;
        HeapBlock fresh(size_);
        if (!fresh.valid()) return false;
        block_ = std::move(fresh);
        bytes_ = static_cast<BYTE*>(block_.get());
        for (DWORD i = 0; i < size; ++i) bytes_[i] = data[i];
        WORD root = 0;
        Word(0, &root);
        static const char kSignature[4] = {'F', 'E', '2', 'X'};
        for (DWORD i = 0; i < 4 && root + 4u <= size_; ++i) bytes_[root + i] = static_cast<BYTE>(kSignature[i]);
        return true;
    }
    bool Word(DWORD at, WORD* value) const {
        if (at >= size_ || size_ - at < 2) return false;
        *value = *reinterpret_cast<const WORD __attribute__((aligned(1)))*>(bytes_ + at);
        return true;
    }
    // The root's wType byte, where a 16-bit block would have its key (a
    // signed char there, as the platform reads it).
    bool Is16Bit() const { return static_cast<signed char>(bytes_[4]) >= ' '; }

private:
    HeapBlock block_;
    BYTE* bytes_ = nullptr;
    DWORD size_ = 0;
};

DWORD Align4(DWORD offset) { return (offset + 3) & ~3u; }

// Where a node's value starts: after its key, aligned.
bool ValueOf(const VersionBlock& block, DWORD node, DWORD* value) {
    for (DWORD at = node + 6;; at += 2) {
        WORD c = 0;
        if (!block.Word(at, &c)) return false;
        if (!c) {
            *value = Align4(at + 2);
            return true;
        }
    }
}

wchar_t FoldAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; }

// VerQueryValueW's search of a node's children for `key`: the children
// start after the node's value (whose length counts characters when wType
// is anything but 0), each key compared case-blind (ASCII letters only);
// a child of length 0 ends the search once its key has been compared;
// the next child is the length, aligned, further on.
Found FindChild(const VersionBlock& block, DWORD node, const wchar_t* key, DWORD* child) {
    WORD length = 0, valueLength = 0, type = 0;
    DWORD value = 0;
    if (!block.Word(node, &length) || !block.Word(node + 2, &valueLength) || !block.Word(node + 4, &type) ||
        !ValueOf(block, node, &value))
        return kUnsafe;
    const DWORD end = node + length;
    for (DWORD at = Align4(value + valueLength * (type ? 2u : 1u)); at < end;) {
        bool same = true;
        DWORD i = 0;
        for (WORD c = 0; same && key[i]; ++i) {
            if (!block.Word(at + 6 + 2 * i, &c)) return kUnsafe;
            same = FoldAscii(c) == FoldAscii(key[i]);
        }
        WORD next = 0;
        if (same) {
            if (!block.Word(at + 6 + 2 * i, &next)) return kUnsafe;
            if (!next) {
                *child = at;
                return kFound;
            }
        }
        if (!block.Word(at, &next)) return kUnsafe;
        if (!next) return kAbsent;
        at += Align4(next);
    }
    return kAbsent;
}

// The node at a path of keys from the root, and where its value starts.
Found Query(const VersionBlock& block, const wchar_t* const* keys, DWORD count, DWORD* node, DWORD* value) {
    *node = 0;
    for (DWORD i = 0; i < count; ++i) {
        const Found found = FindChild(block, *node, keys[i], node);
        if (found != kFound) return found;
    }
    return ValueOf(block, *node, value) ? kFound : kUnsafe;
}

Result NotFound(Found found, ErrorCode absent) { return Fail(found == kUnsafe ? kErrNoSafeVersionInfo : absent); }

}  // namespace

Result ReadSetupProductVersion(const wchar_t* path, wchar_t (&text)[kVersionCapacity]) {
    const PeFile image(path);
    switch (image.status()) {
    case PeFile::kImage: break;
    // The last error is still that of the open or the read that failed.
    case PeFile::kUnread: return FailWithLastError(kErrVersionInfoUnread);
    case PeFile::kNoMemory: return Fail(kErrVersionInfoNoMemory, ERROR_NOT_ENOUGH_MEMORY);
    default: return Fail(kErrNoSafeVersionInfo);
    }
    const IMAGE_DATA_DIRECTORY resources = image.Directory(IMAGE_DIRECTORY_ENTRY_RESOURCE);
    const DWORD root = resources.VirtualAddress;
    DWORD type = 0, name = 0, entry = 0;
    if (!root || resources.Size < 16 || FindById(image, root, root, kVersionType, true, &type) != kFound ||
        FindById(image, root, type, kVersionName, true, &name) != kFound ||
        FindLanguage(image, root, name, &entry) != kFound)
        return Fail(kErrNoSafeVersionInfo);
    bool inside = true;
    const DWORD dataRva = image.Dword(entry, &inside), size = image.Dword(entry + 4, &inside);
    const BYTE* data = inside && size && size <= kMaxVersionData ? image.At(dataRva, size) : nullptr;
    if (!data) return Fail(kErrNoSafeVersionInfo);

    VersionBlock block;
    if (!block.Copy(data, size)) return Fail(kErrVersionInfoNoMemory, ERROR_NOT_ENOUGH_MEMORY);
    if (block.Is16Bit()) return Fail(kErrNoSafeVersionInfo);

    // The first translation; a table without a whole entry is none.
    static const wchar_t* const kTranslation[] = {L"VarFileInfo", L"Translation"};
    DWORD node = 0, value = 0;
    WORD valueLength = 0, language = 0, codePage = 0;
    Found found = Query(block, kTranslation, 2, &node, &value);
    if (found != kFound) return NotFound(found, kErrNoTranslationTable);
    block.Word(node + 2, &valueLength);
    if (valueLength < 4) return Fail(kErrNoTranslationTable);
    if (!block.Word(value, &language) || !block.Word(value + 2, &codePage)) return Fail(kErrNoSafeVersionInfo);

    // \StringFileInfo\<language><code page>\ProductVersion, 8 lower-case digits.
    wchar_t table[9];
    const DWORD translation = static_cast<DWORD>(language) << 16 | codePage;
    for (int i = 0; i < 8; ++i) {
        const DWORD digit = translation >> (28 - 4 * i) & 0xF;
        table[i] = static_cast<wchar_t>(digit < 10 ? L'0' + digit : L'a' + digit - 10);
    }
    table[8] = 0;
    const wchar_t* const productVersion[] = {L"StringFileInfo", table, L"ProductVersion"};
    found = Query(block, productVersion, 3, &node, &value);
    if (found != kFound) return NotFound(found, kErrNoProductVersion);

    // The text up to its terminator, whatever its length field counts; one
    // that does not fit is no usable ProductVersion, never a cut one.
    for (DWORD n = 0;; ++n) {
        WORD c = 0;
        if (!block.Word(value + 2 * n, &c)) return Fail(kErrNoSafeVersionInfo);
        if (n + 1 >= kVersionCapacity && c) return Fail(kErrNoProductVersion);
        text[n] = static_cast<wchar_t>(c);
        if (!c) return Done();
    }
}
