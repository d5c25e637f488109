// A bounded, deterministic fuzz run of the launcher's reader: 400
// mutations of the recording installer, field by field of its headers,
// section table, resource tree and version block, each read in this
// process. Every one ends with a version or one of the reader's codes, and
// every one that the loader refuses to map, or whose resource directory it
// gives no read access, the reader refuses too.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <map>

#include "../fixtures/crafted_pe.h"
#include "bench.h"
#include "launcher.h"
#include "loader_image.h"
#include "medium.h"

namespace launcher_test {
namespace {

using crafted::Field;
using crafted::Get16;
using crafted::Get32;

// The structures of a sound program, found through its own headers.
struct Program {
    std::string bytes;
    size_t nt, sections, count;
    std::vector<Field> fields;

    explicit Program(std::string file) : bytes(std::move(file)) {
        nt = Get32(bytes, 0x3C);
        count = Get16(bytes, nt + 6);
        sections = nt + 24 + Get16(bytes, nt + 20);
        fields = {{0x3C, 4}, {nt + 4, 2}, {nt + 6, 2}, {nt + 20, 2}, {nt + 24, 2}};
        for (int at : {32, 36, 56, 60, 92, 96 + 16, 96 + 20}) fields.push_back({nt + 24 + static_cast<size_t>(at), 4});
        for (size_t i = 0; i < count; ++i)
            for (int at : {8, 12, 16, 20, 36}) fields.push_back({sections + 40 * i + static_cast<size_t>(at), 4});
        const DWORD root = Get32(bytes, nt + 24 + 96 + 16);
        Tree(root, root, 0, false);
    }

    size_t Offset(DWORD rva) const {
        for (size_t i = 0; i < count; ++i) {
            const size_t h = sections + 40 * i;
            const DWORD va = Get32(bytes, h + 12);
            if (rva >= va && rva < va + Get32(bytes, h + 16)) return Get32(bytes, h + 20) + (rva - va);
        }
        return bytes.size();
    }

    // A directory's counts and entries, the directories below it, its
    // data entries and, under type 16, the version blocks.
    void Tree(DWORD root, DWORD directory, int level, bool version) {
        const size_t at = Offset(directory);
        if (at + 16 > bytes.size() || level > 2) return;
        fields.push_back({at + 12, 2});
        fields.push_back({at + 14, 2});
        const DWORD entries = Get16(bytes, at + 12) + Get16(bytes, at + 14);
        for (DWORD i = 0; i < entries && i < 64; ++i) {
            const size_t entry = at + 16 + 8 * i;
            fields.push_back({entry, 4});
            fields.push_back({entry + 4, 4});
            const DWORD name = Get32(bytes, entry), offset = Get32(bytes, entry + 4);
            const bool isVersion = version || (level == 0 && name == 16);
            if (offset & 0x80000000u) {
                Tree(root, root + (offset & 0x7FFFFFFFu), level + 1, isVersion);
                continue;
            }
            const size_t data = Offset(root + offset);
            fields.push_back({data, 4});
            fields.push_back({data + 4, 4});
            if (isVersion) Nodes(Offset(Get32(bytes, data)), Offset(Get32(bytes, data)) + Get32(bytes, data + 4), 0);
        }
    }

    // A node's lengths, type and key, its value's first words, its children.
    void Nodes(size_t node, size_t end, int depth) {
        while (node + 6 <= end && node + 6 <= bytes.size() && depth < 5) {
            const size_t length = Get16(bytes, node);
            if (length < 6) return;
            for (size_t at : {node, node + 2, node + 4, node + 6}) fields.push_back({at, 2});
            size_t key = node + 6;
            while (key + 2 <= bytes.size() && Get16(bytes, key)) key += 2;
            const size_t value = (key + 2 + 3) & ~size_t(3);
            fields.push_back({value, 2});
            fields.push_back({value + 2, 2});
            const size_t valueBytes = Get16(bytes, node + 2) * (Get16(bytes, node + 4) ? 2u : 1u);
            Nodes((value + valueBytes + 3) & ~size_t(3), node + length, depth + 1);
            node += (length + 3) & ~size_t(3);
        }
    }
};

TEST(VersionReaderFuzz, EndsOnMutatedInstallers) {
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    medium.AddInstaller(L"1.0.13");
    const std::wstring path = medium.Path(L"Setup.exe");
    const Program sound(bench::ReadFileBytes(path));
    wchar_t text[kVersionCapacity] = {};
    ASSERT_TRUE(ReadSetupProductVersion(path.c_str(), text).ok());
    ASSERT_STREQ(text, L"1.0.13");
    ASSERT_GT(sound.fields.size(), 60u) << "the installer's structures were not found";

    crafted::Stream random{0x4B4F5256ull};
    std::map<unsigned int, int> outcomes;
    int loaderRefused = 0;
    for (int i = 0; i < 400; ++i) {
        const std::string mutated = crafted::Mutate(sound.bytes, sound.fields, random);
        const std::wstring file = medium.Path((L"mutated-" + std::to_wstring(i) + L".exe").c_str());
        bench::WriteFileBytes(file, mutated);
        wchar_t read[kVersionCapacity] = {};
        const unsigned int code = ReadSetupProductVersion(file.c_str(), read).code;
        {
            const LoaderImage image(file);
            const DWORD directory = ResourceRva(mutated);
            const bool refused = !image.base() || !directory || !Readable(image.At(directory), 16);
            loaderRefused += refused;
            EXPECT_TRUE(!refused || code)
                << "mutation " << i << ": the loader refuses it, the reader reads " << bench::Utf8(read);
        }
        DeleteFileW(file.c_str());
        ++outcomes[code];
        EXPECT_TRUE(code == 0 || code == 0x8047023d || code == 0x8047043d || code == 0x8047053d || code == 0x80470315)
            << "mutation " << i << ": 0x" << std::hex << code;
        EXPECT_TRUE(code || wcslen(read) < kVersionCapacity) << "mutation " << i;
    }
    std::printf("400 mutated installers:");
    for (const auto& outcome : outcomes) std::printf(" 0x%08x x%d", outcome.first, outcome.second);
    std::printf(", %d refused by the loader\n", loaderRefused);
    EXPECT_GT(loaderRefused, 0);
    EXPECT_GT(outcomes[0], 0);
    EXPECT_GT(outcomes[0x8047023d], 0);
}

}  // namespace
}  // namespace launcher_test
