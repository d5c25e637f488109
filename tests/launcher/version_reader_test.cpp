// Setup.exe's version, read once with the launcher's own reader: against
// the platform's version reader on every program and DLL of the system
// folder and on crafted files with several languages and translations (the
// same ProductVersion, or both refuse); the files the platform's reader
// would crash on; and the launcher itself on the faults seen on a medium.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <thread>

#include "../fixtures/crafted_pe.h"
#include "launcher.h"
#include "launcher_run.h"
#include "loader_image.h"
#include "pe_file.h"

namespace launcher_test {
namespace {

using crafted::Bytes;
using crafted::Node;
using crafted::Parent;
using crafted::Text;
using crafted::Tree;
using crafted::Usual;

// What a reader made of a file: the text, or a refusal (its code, 0 for
// the platform's).
struct Reading {
    bool read = false;
    std::wstring text;
    unsigned int code = 0;
};

std::ostream& operator<<(std::ostream& os, const Reading& r) {
    if (r.read) return os << "\"" << bench::Utf8(r.text) << "\"";
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08x", r.code);
    return os << "refused " << code;
}

bool SameOutcome(const Reading& a, const Reading& b) { return a.read == b.read && (!a.read || a.text == b.text); }

Reading Own(const std::wstring& path) {
    Reading r;
    wchar_t text[kVersionCapacity] = {};
    r.code = ReadSetupProductVersion(path.c_str(), text).code;
    r.read = r.code == 0;
    if (r.read) r.text = text;
    return r;
}

// The platform's walk of a version block: first translation, its
// ProductVersion; 32 characters or more count as a refusal, as they do for
// the launcher.
Reading ProductVersionOf(std::vector<BYTE>& block) {
    Reading r;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) || length < 4) return r;
    const WORD* first = static_cast<const WORD*>(value);
    wchar_t sub[64];
    swprintf(sub, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", first[0], first[1]);
    if (!VerQueryValueW(block.data(), sub, &value, &length) || !value) return r;
    const wchar_t* text = static_cast<const wchar_t*>(value);
    const wchar_t* end = reinterpret_cast<const wchar_t*>(block.data() + block.size());
    for (size_t n = 0; text + n < end; ++n) {
        if (!text[n]) {
            r.read = n < kVersionCapacity;
            if (r.read) r.text.assign(text, n);
            return r;
        }
    }
    return r;
}

// The platform's reading, the way the launcher used to call it: size,
// block, then the walk.
Reading Platform(const std::wstring& path) {
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &unused);
    if (!size) return Reading();
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return Reading();
    return ProductVersionOf(block);
}

// The loader's reading: the version resource found in the loader's image
// by FindResourceW and read only where the image gives read access, then
// the platform's walk of a copy of it as GetFileVersionInfoW makes one.
Reading Loader(const std::wstring& path, const std::string& file) {
    const LoaderImage image(path);
    const DWORD directory = ResourceRva(file);
    if (!image.base() || !directory || !Readable(image.At(directory), 16)) return Reading();
    HRSRC resource = FindResourceW(image.module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
    const BYTE* data =
        resource ? static_cast<const BYTE*>(LockResource(LoadResource(image.module, resource))) : nullptr;
    const DWORD size = resource ? SizeofResource(image.module, resource) : 0;
    if (!data || !size || !Readable(data, size)) return Reading();
    std::vector<BYTE> block(2 * size + 4);
    std::copy(data, data + size, block.begin());
    return ProductVersionOf(block);
}

std::wstring WriteScratch(const std::wstring& name, const std::string& bytes) {
    const std::wstring path = bench::ScratchFolder() + L"\\" + name;
    bench::WriteFileBytes(path, bytes);
    return path;
}

Reading Version(const wchar_t* text) {
    Reading r;
    r.read = true;
    r.text = text;
    return r;
}
Reading Refused(unsigned int code) {
    Reading r;
    r.code = code;
    return r;
}

// ---------------------------------------------------------------- the system folder

// A 16-bit program (NE): the platform reads its version block of the
// 16-bit layout from the file; no loader of a 32- or 64-bit Windows maps
// it, and no installer of the product can be one.
bool IsSixteenBit(const std::wstring& path) {
    const std::string head = bench::ReadFileBytes(path).substr(0, 0x4000);
    const DWORD at = crafted::Get32(head, 0x3C);
    return head.size() > at + 2 && head.compare(0, 2, "MZ") == 0 && head.compare(at, 2, "NE") == 0;
}

// Every program and DLL with a version resource in the system folder (as
// this 32-bit program sees it): the same ProductVersion or both refuse,
// but for the 16-bit programs, which the reader does not take.
TEST(VersionReader, ReadsTheSystemFolderAsThePlatformDoes) {
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    size_t files = 0, withResource = 0, read = 0, bothRefused = 0, sixteenBit = 0;
    for (const wchar_t* pattern : {L"\\*.exe", L"\\*.dll"}) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((std::wstring(system) + pattern).c_str(), &found);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const std::wstring path = std::wstring(system) + L"\\" + found.cFileName;
            DWORD unused = 0;
            ++files;
            if (!GetFileVersionInfoSizeW(path.c_str(), &unused)) {
                // No version resource for the platform: none here either.
                EXPECT_FALSE(Own(path).read) << bench::Utf8(path);
                continue;
            }
            ++withResource;
            const Reading platform = Platform(path), own = Own(path);
            if (!own.read && platform.read && IsSixteenBit(path)) {
                EXPECT_EQ(own.code, 0x8047023du) << bench::Utf8(path);
                ++sixteenBit;
                continue;
            }
            EXPECT_TRUE(SameOutcome(own, platform))
                << bench::Utf8(path) << ": own " << own << ", platform " << platform;
            read += own.read;
            bothRefused += !own.read && !platform.read;
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    std::printf(
        "system folder: %zu programs and DLLs, %zu with a version resource: %zu read alike, %zu refused by "
        "both, %zu 16-bit programs read by the platform only\n",
        files, withResource, read, bothRefused, sixteenBit);
    EXPECT_GT(read, 100u);
}

// ---------------------------------------------------------------- crafted, sound

struct Crafted {
    const char* name;
    std::function<std::string()> file;
    Reading expected;
};

void PrintTo(const Crafted& c, std::ostream* os) { *os << c.name; }

std::string Languages(const std::vector<std::pair<WORD, std::wstring>>& versions) {
    std::vector<std::pair<WORD, std::string>> blocks;
    for (const auto& v : versions) blocks.emplace_back(v.first, Bytes(Usual(v.second)));
    return crafted::WithResources(crafted::VersionResources(0x1000, blocks));
}

std::string WithBlock(const Node& root) {
    return crafted::WithResources(crafted::VersionResources(0x1000, {{0x0409, Bytes(root)}}));
}

// A table of strings with ProductVersion last.
Node Table(const std::wstring& key, const std::wstring& productVersion) {
    return Parent(key, {Text(L"CompanyName", L"KORVELL"), Text(L"ProductVersion", productVersion)});
}

// Sections laid over one another, the later one smaller: its data up to its
// page end, the earlier one's beyond it.
std::string OverlaidSections(DWORD laterVirtualSize) {
    crafted::Image image;
    crafted::Section earlier;
    earlier.virtualSize = 0x3000;
    earlier.raw.assign(0x3000, '\0');
    const std::string block = Bytes(Usual(L"1.0.1"));
    earlier.raw.replace(0x1800, block.size(), block);
    crafted::Section later;
    Tree tree(0x1000);
    const size_t root = tree.Directory(0, 1), names = tree.Directory(0, 1), langs = tree.Directory(0, 1);
    tree.Entry(root, 0, 16, Tree::Sub(names));
    tree.Entry(names, 0, 1, Tree::Sub(langs));
    tree.Entry(langs, 0, 0x409, static_cast<DWORD>(tree.DataEntry(0x2800, static_cast<DWORD>(block.size()))));
    later.raw = tree.bytes;
    later.virtualSize = laterVirtualSize;
    later.rawPointer = 0x3400;
    image.sections = {earlier, later};
    return crafted::Build(image);
}

// The raw data at a position that is not a multiple of 512: the loader
// reads from the sector before it.
std::string UnalignedRawData() {
    crafted::Image image;
    crafted::Section s;
    s.virtualSize = 0x2000;
    s.rawPointer = 0x4F0;
    s.rawSize = 0x1000;
    image.sections = {s};
    const std::string resources = crafted::VersionResources(0x1000, {{0x0409, Bytes(Usual(L"1.0.2"))}});
    image.placed = {{0x400, resources}};
    image.fileSize = 0x1600;
    return crafted::Build(image);
}

// Sections aligned below a page: mapped as the file lies.
std::string FlatImage() {
    crafted::Image image;
    image.sectionAlignment = image.fileAlignment = 0x200;
    crafted::Section s;
    s.va = s.rawPointer = 0x400;
    s.raw = crafted::VersionResources(0x400, {{0x0409, Bytes(Usual(L"1.0.3"))}});
    s.virtualSize = static_cast<DWORD>(s.raw.size());
    image.sections = {s};
    image.resourceRva = 0x400;
    return crafted::Build(image);
}

// A node of another type before the table: its children start after a
// value whose length counts characters.
Node TypeTwoTable() {
    Node table = Table(L"040904b0", L"1.0.4");
    table.type = 2;
    table.valueLength = 4;
    table.value = std::string(8, '\0');
    return table;
}

Node ByteCountedText() {
    Node text = Text(L"ProductVersion", L"1.0.5");
    text.valueLength = static_cast<long>(text.value.size());
    return crafted::VersionInfo({Parent(L"040904b0", {text})}, {{0x0409, 0x04B0}});
}

Node ZeroLengthMatch() {
    Node text = Text(L"ProductVersion", L"1.0.6");
    text.length = 0;
    return crafted::VersionInfo({Parent(L"040904b0", {Text(L"CompanyName", L"KORVELL"), text})}, {{0x0409, 0x04B0}});
}

Node ZeroLengthBefore() {
    Node empty = Text(L"Comments", L"x");
    empty.length = 0;
    return crafted::VersionInfo({Parent(L"040904b0", {empty, Text(L"ProductVersion", L"1.0.7")})}, {{0x0409, 0x04B0}});
}

Node KeysInOtherCase() {
    Node root = crafted::VersionInfo({Parent(L"040904B0", {Text(L"PRODUCTVERSION", L"1.0.8")})}, {{0x0409, 0x04B0}});
    root.children[0].key = L"stringfileinfo";
    root.children[1].key = L"VARFILEINFO";
    root.children[1].children[0].key = L"translation";
    return root;
}

// A second StringFileInfo after one without the table: the first one found
// is the one searched.
Node SecondStringFileInfo() {
    Node root = crafted::VersionInfo({Table(L"041104b0", L"2.0")}, {{0x0409, 0x04B0}});
    root.children.insert(root.children.begin() + 1, Parent(L"StringFileInfo", {Table(L"040904b0", L"2.1")}));
    return root;
}

// A named resource of type 16 besides name 1: only name 1 counts.
std::string NamedBesideOne() {
    Tree tree(0x1000);
    const size_t root = tree.Directory(0, 1), names = tree.Directory(1, 1);
    const size_t other = tree.Directory(0, 1), langs = tree.Directory(0, 1);
    tree.Entry(root, 0, 16, Tree::Sub(names));
    const DWORD label = static_cast<DWORD>(tree.Blob(crafted::Utf16(L"\x05VERSN")) - 0x1000);
    tree.Entry(names, 0, label | 0x80000000u, Tree::Sub(other));
    tree.Entry(names, 1, 1, Tree::Sub(langs));
    tree.Entry(other, 0, 0x409, static_cast<DWORD>(tree.DataFor(Bytes(Usual(L"3.0")))));
    tree.Entry(langs, 0, 0x409, static_cast<DWORD>(tree.DataFor(Bytes(Usual(L"3.1")))));
    return crafted::WithResources(tree.bytes);
}

// Entries of a directory that is not sorted: the loader's binary search
// misses 0x0409, and the first entry is taken.
std::string UnsortedLanguages() {
    return Languages({{0x0411, L"4.1"}, {0x0407, L"4.2"}, {0x0412, L"4.4"}, {0x0409, L"4.3"}});
}

// The root shorter than the resource data: "FE2X" lands inside the copy.
Node ShortRoot() {
    Node root = Usual(L"1.0.9");
    root.children.push_back(Text(L"Padding", L"...."));
    root.length = static_cast<long>(Bytes(Usual(L"1.0.9")).size());
    return root;
}

const Crafted kSound[] = {
    {"English",
     [] {
         return Languages({{0x0407, L"1.1"}, {0x0409, L"1.2"}, {0x0411, L"1.3"}});
     },
     Version(L"1.2")},
    {"NeutralFirst",
     [] {
         return Languages({{0x0000, L"1.4"}, {0x0409, L"1.2"}, {0x0411, L"1.3"}});
     },
     Version(L"1.4")},
    {"NoLanguageOfTheList",
     [] {
         return Languages({{0x0407, L"1.1"}, {0x0411, L"1.3"}});
     },
     Version(L"1.1")},
    {"UnsortedLanguages", UnsortedLanguages, Version(L"4.1")},
    {"NamedBesideOne", NamedBesideOne, Version(L"3.1")},
    {"FirstOfTwoTranslations",
     [] {
         return WithBlock(crafted::VersionInfo({Table(L"040904b0", L"5.2"), Table(L"041104b0", L"5.1")},
                                               {{0x0411, 0x04B0}, {0x0409, 0x04B0}}));
     },
     Version(L"5.1")},
    {"FirstTranslationWithoutTable",
     [] {
         return WithBlock(crafted::VersionInfo({Table(L"040904b0", L"5.2")}, {{0x0411, 0x04B0}, {0x0409, 0x04B0}}));
     },
     Refused(0x8047043d)},
    {"KeysInOtherCase", [] { return WithBlock(KeysInOtherCase()); }, Version(L"1.0.8")},
    {"NodeOfAnotherType",
     [] {
         return WithBlock(crafted::VersionInfo({TypeTwoTable()}, {{0x0409, 0x04B0}}));
     },
     Version(L"1.0.4")},
    {"TextLengthInBytes", [] { return WithBlock(ByteCountedText()); }, Version(L"1.0.5")},
    {"ZeroLengthChildThatMatches", [] { return WithBlock(ZeroLengthMatch()); }, Version(L"1.0.6")},
    {"ZeroLengthChildBefore", [] { return WithBlock(ZeroLengthBefore()); }, Refused(0x8047043d)},
    {"SecondStringFileInfo", [] { return WithBlock(SecondStringFileInfo()); }, Refused(0x8047043d)},
    {"RootShorterThanItsData", [] { return WithBlock(ShortRoot()); }, Version(L"1.0.9")},
    // A type byte the platform reads as a negative character: the 32-bit
    // layout, with its value counted in characters.
    {"RootTypeOf128",
     [] {
         Node root = Usual(L"1.0.10");
         root.type = 0x80;
         return WithBlock(root);
     },
     Version(L"1.0.10")},
    {"LaterSectionOverEarlier", [] { return OverlaidSections(0x1000); }, Version(L"1.0.1")},
    {"LaterSectionZeroedToItsPageOnly", [] { return OverlaidSections(0x2000); }, Version(L"1.0.1")},
    {"UnalignedRawData", UnalignedRawData, Version(L"1.0.2")},
    {"SectionsBelowAPage", FlatImage, Version(L"1.0.3")},
    {"ThirtyOneCharacters", [] { return crafted::Program(L"1.0." + std::wstring(27, L'7')); },
     Version((L"1.0." + std::wstring(27, L'7')).c_str())},
    {"ThirtyTwoCharacters", [] { return crafted::Program(L"1.0." + std::wstring(28, L'7')); }, Refused(0x8047043d)},
};

class SoundFile : public testing::TestWithParam<Crafted> {};

TEST_P(SoundFile, IsReadAsThePlatformReadsIt) {
    const Crafted& c = GetParam();
    const std::wstring path = WriteScratch(L"Setup.exe", c.file());
    const Reading own = Own(path), platform = Platform(path);
    EXPECT_TRUE(SameOutcome(own, platform)) << "own " << own << ", platform " << platform;
    EXPECT_TRUE(SameOutcome(own, c.expected)) << "own " << own << ", expected " << c.expected;
    if (!c.expected.read) { EXPECT_EQ(own.code, c.expected.code); }
}

INSTANTIATE_TEST_SUITE_P(Crafted, SoundFile, testing::ValuesIn(kSound),
                         [](const testing::TestParamInfo<Crafted>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

// ---------------------------------------------------------------- crafted, refused

// A tree whose data entry claims more than the image holds.
std::string LyingTree(DWORD rva = 0x1000) {
    Tree tree(rva);
    const size_t root = tree.Directory(0, 1), names = tree.Directory(0, 1), langs = tree.Directory(0, 1);
    tree.Entry(root, 0, 16, Tree::Sub(names));
    tree.Entry(names, 0, 1, Tree::Sub(langs));
    tree.Entry(langs, 0, 0x409, static_cast<DWORD>(tree.DataEntry(rva, 0x20000)));
    return tree.bytes;
}

// A resource type entry with the string bit set and the low word 16: the
// platform's lookup finds it by its low word.
std::string StringBitType(bool soundData) {
    Tree tree(0x1000);
    const size_t root = tree.Directory(0, 1), names = tree.Directory(0, 1), langs = tree.Directory(0, 1);
    tree.Entry(root, 0, 0x80000000u | 16, Tree::Sub(names));
    tree.Entry(names, 0, 1, Tree::Sub(langs));
    const size_t data = soundData ? tree.DataFor(Bytes(Usual(L"7.7.7"))) : tree.DataEntry(0x1000, 0x20000);
    tree.Entry(langs, 0, 0x409, static_cast<DWORD>(data));
    return crafted::WithResources(tree.bytes);
}

// Two sections at one address: the loader's image holds the later one.
std::string TwoSectionsAtOneAddress(const std::string& first, const std::string& second) {
    crafted::Image image;
    crafted::Section a;
    a.raw = first;
    crafted::Section b;
    b.raw = second;
    b.rawPointer = 0x1400;
    image.sections = {a, b};
    image.resourceSize = static_cast<DWORD>(first.size() > second.size() ? first.size() : second.size());
    return crafted::Build(image);
}

std::string SoundTree(const wchar_t* version) {
    return crafted::VersionResources(0x1000, {{0x0409, Bytes(Usual(version))}});
}

// Raw data at 0x5F0: the loader reads from 0x400, a reader that does not
// round reads from 0x5F0. Each sees a tree of its own there; `real` is the
// loader's.
std::string UnalignedTrees(bool realSound, bool otherSound) {
    auto tree = [](DWORD data, bool sound, const std::string& block) {
        Tree t(0x1000);
        const size_t root = t.Directory(0, 1), names = t.Directory(0, 1), langs = t.Directory(0, 1);
        t.Entry(root, 0, 16, Tree::Sub(names));
        t.Entry(names, 0, 1, Tree::Sub(langs));
        t.Entry(langs, 0, 0x409,
                static_cast<DWORD>(t.DataEntry(data, sound ? static_cast<DWORD>(block.size()) : 0x20000)));
        return t.bytes;
    };
    const std::string real = Bytes(Usual(L"8.8.8")), other = Bytes(Usual(L"1.0.13"));
    crafted::Image image;
    crafted::Section s;
    s.virtualSize = 0x2000;
    s.rawPointer = 0x5F0;
    s.rawSize = 0x1000;
    image.sections = {s};
    image.placed = {{0x400, tree(0x1800, realSound, real)},
                    {0x5F0, tree(0x1400, otherSound, other)},
                    {0xC00, real},
                    {0x5F0 + 0x400, other}};
    image.fileSize = 0x1600;
    return crafted::Build(image);
}

// Three directories of n entries each pointing at the next: n types, n
// names, n languages, all reaching one data entry.
std::string Cube(DWORD n) {
    Tree tree(0x1000);
    const size_t root = tree.Directory(0, n), names = tree.Directory(0, n), langs = tree.Directory(0, n);
    const size_t data = tree.DataFor(Bytes(Usual(L"1.0.13")));
    for (DWORD i = 0; i < n; ++i) {
        tree.Entry(root, i, 16, Tree::Sub(names));
        tree.Entry(names, i, 1, Tree::Sub(langs));
        tree.Entry(langs, i, 0x409, static_cast<DWORD>(data));
    }
    return crafted::WithResources(tree.bytes);
}

// Raw data that end past the end of the file.
std::string Truncated() {
    std::string file = crafted::WithResources(SoundTree(L"1.0.13") + std::string(0x700, 'x'));
    file.resize(0x800);
    return file;
}

std::string ImagePastTheBound() {
    crafted::Image image;
    crafted::Section s;
    s.raw = SoundTree(L"1.0.13");
    image.sections = {s};
    image.sizeOfImage = PeFile::kMaxImageSize + 0x1000;
    return crafted::Build(image);
}

// A child in the search path claiming more than the block holds: the walk
// would read past the platform's copy.
Node ChildPastTheBlock() {
    Node root = crafted::VersionInfo({Parent(L"040904b0", {Text(L"CompanyName", L"KORVELL")})}, {{0x0409, 0x04B0}});
    root.children[0].children[0].length = 0x7F00;
    root.children[0].children[0].children[0].length = 0x4000;
    return root;
}

Node SixteenBitLayout() {
    Node root = Usual(L"1.0.13");
    root.type = 0x41;
    return root;
}

const DWORD kReadable = IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ;

// The usual version resource in one section at `va` with `characteristics`,
// in an image of `alignment` whose header says `headers`.
std::string LaidOut(DWORD va, DWORD characteristics = kReadable, DWORD alignment = 0x1000, DWORD headers = 0x400) {
    crafted::Image image;
    image.sectionAlignment = alignment;
    image.sizeOfHeaders = headers;
    crafted::Section s;
    s.va = va;
    s.rawPointer = (headers + 0x1FF) & ~0x1FFu;
    s.raw = crafted::VersionResources(va, {{0x0409, Bytes(Usual(L"1.0.13"))}});
    s.characteristics = characteristics;
    image.sections = {s};
    image.resourceRva = va;
    image.resourceSize = static_cast<DWORD>(s.raw.size());
    // Room beyond the section's last page, wherever it starts.
    image.sizeOfImage = ((va + 0x1FFF) & ~0xFFFu) + 0x1000;
    return crafted::Build(image);
}

// A section at address 0, over the headers, that holds the resource at
// 0x1000: the loader's image then has the section's bytes where the
// headers were.
std::string SectionOverTheHeaders() {
    crafted::Image image;
    crafted::Section s;
    s.va = 0;
    s.virtualSize = 0x2000;
    s.raw = std::string(0x1000, '\0') + SoundTree(L"1.0.13");
    image.sections = {s};
    image.resourceSize = 0x200;
    return crafted::Build(image);
}

const Crafted kRefused[] = {
    {"NotAProgram", [] { return std::string("MZ not a program"); }, Refused(0x8047023d)},
    {"EmptyResourceDirectory", [] { return crafted::WithResources(std::string(16, '\0')); }, Refused(0x8047023d)},
    {"DataPastTheImage", [] { return crafted::WithResources(LyingTree()); }, Refused(0x8047023d)},
    {"StringBitTypeToDataPastTheImage", [] { return StringBitType(false); }, Refused(0x8047023d)},
    {"LaterSectionWithDataPastTheImage", [] { return TwoSectionsAtOneAddress(SoundTree(L"1.0.13"), LyingTree()); },
     Refused(0x8047023d)},
    {"UnalignedRawDataPastTheImage", [] { return UnalignedTrees(false, true); }, Refused(0x8047023d)},
    {"TruncatedFile", Truncated, Refused(0x8047023d)},
    {"ImagePastTheBound", ImagePastTheBound, Refused(0x8047023d)},
    {"WalkPastTheBlock", [] { return WithBlock(ChildPastTheBlock()); }, Refused(0x8047023d)},
    {"SixteenBitLayout", [] { return WithBlock(SixteenBitLayout()); }, Refused(0x8047023d)},
    {"NoTranslation",
     [] { return WithBlock(Parent(L"VS_VERSION_INFO", {Parent(L"StringFileInfo", {Table(L"040904b0", L"1")})}, 0)); },
     Refused(0x8047053d)},
    {"TranslationOfTwoBytes",
     [] {
         Node root = Usual(L"1.0.13");
         root.children[1].children[0].valueLength = 2;
         return WithBlock(root);
     },
     Refused(0x8047053d)},
    {"TenThousandCubed", [] { return Cube(10000); }, Version(L"1.0.13")},
    // Refused by Windows' loader, which places the first section right
    // after the headers and each at a multiple of the alignment; Wine's
    // maps both.
    {"SectionOnTheHeadersLastPage", [] { return LaidOut(0x1000, kReadable, 0x1000, 0x1800); }, Refused(0x8047023d)},
    {"SectionAlignedToAPageOnly", [] { return LaidOut(0x1000, kReadable, 0x2000); }, Refused(0x8047023d)},
};

class CraftedFile : public testing::TestWithParam<Crafted> {};

// The platform's reader is not asked here: it would read outside its copy.
TEST_P(CraftedFile, IsReadOnlyWhereThePlatformsReaderWouldBeSafe) {
    const Crafted& c = GetParam();
    const Reading own = Own(WriteScratch(L"Setup.exe", c.file()));
    EXPECT_TRUE(SameOutcome(own, c.expected)) << "own " << own << ", expected " << c.expected;
    EXPECT_EQ(own.code, c.expected.code);
}

INSTANTIATE_TEST_SUITE_P(Crafted, CraftedFile, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<Crafted>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

// ---------------------------------------------------------------- the loader's layout

const Crafted kLaidOut[] = {
    {"SectionAtAnAddressOffItsAlignment", [] { return LaidOut(0x1800); }, Refused(0x8047023d)},
    {"SectionOverTheHeaders", SectionOverTheHeaders, Refused(0x8047023d)},
    {"VersionInASectionWithoutAccess", [] { return LaidOut(0x1000, IMAGE_SCN_CNT_INITIALIZED_DATA); },
     Refused(0x8047023d)},
    {"VersionInAnExecuteOnlySection", [] { return LaidOut(0x1000, IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE); },
     Refused(0x8047023d)},
    // Written pages are copied on write, readable too.
    {"VersionInAWriteOnlySection", [] { return LaidOut(0x1000, IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_WRITE); },
     Version(L"1.0.13")},
    {"VersionInAnExecuteReadSection",
     [] { return LaidOut(0x1000, IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_MEM_READ); },
     Version(L"1.0.13")},
    {"SectionOfALargerAlignment", [] { return LaidOut(0x2000, kReadable, 0x2000); }, Version(L"1.0.13")},
};

class LoaderLayout : public testing::TestWithParam<Crafted> {};

// The launcher's reader against the loader's image of the file: the same
// version, or both refuse. (Each case has a file of its own: Wine keeps
// the image of a file it mapped while that file is there.)
TEST_P(LoaderLayout, IsReadAsTheLoaderMapsIt) {
    const Crafted& c = GetParam();
    const std::string file = c.file();
    const std::wstring path = WriteScratch(std::wstring(c.name, c.name + strlen(c.name)) + L".exe", file);
    const Reading own = Own(path), loader = Loader(path, file);
    EXPECT_TRUE(SameOutcome(own, loader)) << "own " << own << ", loader " << loader;
    EXPECT_TRUE(SameOutcome(own, c.expected)) << "own " << own << ", expected " << c.expected;
    if (!c.expected.read) { EXPECT_EQ(own.code, c.expected.code); }
}

INSTANTIATE_TEST_SUITE_P(Crafted, LoaderLayout, testing::ValuesIn(kLaidOut),
                         [](const testing::TestParamInfo<Crafted>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

// Other readers are welcome while it reads; a writer is not.
TEST(VersionReader, SharesTheFileWithReadersOnly) {
    const std::wstring path = WriteScratch(L"Setup.exe", crafted::Program(L"1.0.13"));
    {
        HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(SameOutcome(Own(path), Version(L"1.0.13")));
        EXPECT_TRUE(SameOutcome(Platform(path), Version(L"1.0.13")));
        CloseHandle(reader);
    }
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Own(path).code, 0x8047063du);
    CloseHandle(writer);
}

// ---------------------------------------------------------------- the launcher

struct Fault {
    const char* name;
    std::function<std::string()> file;
    Reading expected;
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class SetupExeFault : public testing::TestWithParam<Fault> {};

// A version the launcher reads: its trace line, no box; a file it cannot
// take: its box, after the same lines. Either way the run ends by itself.
TEST_P(SetupExeFault, EndsWithTheLoadersVersionOrItsBox) {
    const Fault& f = GetParam();
    LauncherMedium m;
    m.medium.AddSettings(kGuid);
    m.medium.AddResponseFile();
    m.Install(L"99");
    bench::WriteFileBytes(m.medium.Path(L"Setup.exe"), f.file());
    bench::RunResult run = m.Run(L"/SD", {bench::Answer::Ok});
    std::vector<std::string> lines = {Iss(m), Ini(m), Guid(), Exists(L"99"), SetupExe(m)};
    if (f.expected.read) {
        EXPECT_TRUE(run.boxes.empty());
        lines.push_back(Bundle(f.expected.text.c_str()));
    } else {
        EXPECT_TRUE(OnlyErrorBox(run, f.expected.code));
        lines.push_back(Error(f.expected.code));
    }
    EXPECT_EQ(m.Log(), LogOf(lines));
    EXPECT_TRUE(m.NothingStarted());
}

INSTANTIATE_TEST_SUITE_P(
    Seen, SetupExeFault,
    testing::Values(Fault{"StringBitTypeToDataPastTheFile", [] { return StringBitType(false); }, Refused(0x8047023d)},
                    Fault{"StringBitTypeToSoundData", [] { return StringBitType(true); }, Version(L"7.7.7")},
                    Fault{"LaterSectionAtTheSameAddressLies",
                          [] { return TwoSectionsAtOneAddress(SoundTree(L"1.0.13"), LyingTree()); },
                          Refused(0x8047023d)},
                    Fault{"LaterSectionAtTheSameAddressSays999",
                          [] { return TwoSectionsAtOneAddress(SoundTree(L"1.0.13"), SoundTree(L"9.9.9")); },
                          Version(L"9.9.9")},
                    Fault{"EarlierSectionLiesLaterSays999",
                          [] { return TwoSectionsAtOneAddress(LyingTree(), SoundTree(L"9.9.9")); }, Version(L"9.9.9")},
                    Fault{"UnalignedRawDataLies", [] { return UnalignedTrees(false, true); }, Refused(0x8047023d)},
                    Fault{"UnalignedRawDataSays888", [] { return UnalignedTrees(true, false); }, Version(L"8.8.8")},
                    Fault{"SectionOffItsAlignment", [] { return LaidOut(0x1800); }, Refused(0x8047023d)},
                    Fault{"VersionWithoutReadAccess", [] { return LaidOut(0x1000, IMAGE_SCN_CNT_INITIALIZED_DATA); },
                          Refused(0x8047023d)},
                    Fault{"Cube300", [] { return Cube(300); }, Version(L"1.0.13")},
                    Fault{"Cube1000", [] { return Cube(1000); }, Version(L"1.0.13")}),
    [](const testing::TestParamInfo<Fault>& testInfo) { return std::string(testInfo.param.name); });

// Setup.exe replaced over and over by another process while the launcher
// runs, by a rename and by writing it in place: each run reads one whole
// file or shows its box, and none crashes.
TEST(SetupExeSwap, EachRunReadsOneWholeFileOrShowsItsBox) {
    LauncherMedium m;
    m.medium.AddSettings(kGuid);
    m.medium.AddResponseFile();
    m.Install(L"99");
    m.medium.AddInstaller(L"1.0.13");
    const std::wstring setup = m.medium.Path(L"Setup.exe"), spare = m.medium.Path(L"Setup.new");
    const std::string sound = bench::ReadFileBytes(setup), lying = StringBitType(false);

    std::atomic<bool> stop(false);
    std::atomic<int> swaps(0);
    std::thread swapper([&] {
        for (unsigned i = 0; !stop; ++i) {
            if (i % 2 == 0) {
                bench::WriteFileBytes(spare, sound);
                if (MoveFileExW(spare.c_str(), setup.c_str(), MOVEFILE_REPLACE_EXISTING)) ++swaps;
            } else {
                HANDLE file = CreateFileW(setup.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL,
                                          TRUNCATE_EXISTING, 0, NULL);
                if (file != INVALID_HANDLE_VALUE) {
                    DWORD written = 0;
                    const DWORD half = static_cast<DWORD>(lying.size() / 2);
                    WriteFile(file, lying.data(), half, &written, NULL);
                    Sleep(1);
                    WriteFile(file, lying.data() + half, static_cast<DWORD>(lying.size()) - half, &written, NULL);
                    CloseHandle(file);
                    ++swaps;
                }
            }
            Sleep(i % 7);
        }
    });
    int versions = 0, boxes = 0;
    for (int round = 0; round < 40; ++round) {
        DeleteFileW(m.LogPath().c_str());
        bench::RunOptions options;
        options.answers = {bench::Answer::Ok};
        options.timeoutMs = 20000;
        bench::RunResult run = m.Run(L"/SD", options);
        const std::string last = LastLogLine(m.Log());
        if (run.boxes.empty()) {
            EXPECT_EQ(last, Bundle(L"1.0.13")) << "round " << round;
            ++versions;
            continue;
        }
        ++boxes;
        bool known = false;
        for (unsigned int code : {0x8047023du, 0x8047063du, 0x8047010bu})
            known = known || (OnlyErrorBox(run, code) && last == Error(code));
        EXPECT_TRUE(known) << "round " << round << ": " << bench::Utf8(run.boxes[0].text) << ", log ends " << last;
    }
    stop = true;
    swapper.join();
    std::printf("40 runs during %d replacements: %d read the version, %d showed a box\n", swaps.load(), versions,
                boxes);
    EXPECT_GT(swaps.load(), 40);
}

}  // namespace
}  // namespace launcher_test
