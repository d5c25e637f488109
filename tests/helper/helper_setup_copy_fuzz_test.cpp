// The setup copy on setup folders of random shape, in process and bounded:
// every one either copies into exactly the medium's tree (less the launcher,
// its log and the upgrade folder at the top, in any letter case) and goes
// again without a trace, or, holding a link, is refused with no folder left.
#include "helper_support.h"
#include "setup_copy.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace helper_tests {
namespace {

using Tree = std::vector<std::pair<std::wstring, std::string>>;

// Names a medium may hold, the left-out ones among them in other letter
// cases, and names the system treats with care (blanks, dots, non-ASCII).
const wchar_t* const kNames[] = {
    L"Setup.exe",
    L"Setup.iss",
    L"data1.cab",
    L"Payload",
    L"ReadMe.txt",
    L"\u65e5\u672c.txt",
    L"caf\u00e9",
    L"a b c",
    L"x.y.z",
    L"Upgrade",
    L"upgrade",
    L"UPGRADEMOXI.EXE",
    L"UpgradeMOXI.log",
    L".hidden",
    L"~tmp",
    L"0123456789012345678901234567890123456789012345678901234567890123456789",
};

class RandomMedium {
public:
    explicit RandomMedium(unsigned seed) : random_(seed) {}

    // Fills the folder with up to `entries` files and folders in all.
    void Fill(const std::wstring& folder, unsigned depth, unsigned& entries) {
        const unsigned count = Pick(6);
        std::vector<std::wstring> used;
        for (unsigned i = 0; i < count && entries > 0; ++i) {
            std::wstring name = kNames[Pick(sizeof(kNames) / sizeof(kNames[0]))];
            bool taken = false;
            for (const std::wstring& other : used) taken = taken || _wcsicmp(other.c_str(), name.c_str()) == 0;
            if (taken) continue;
            used.push_back(name);
            --entries;
            const std::wstring path = folder + L"\\" + name;
            if (depth < 4 && Pick(3) == 0) {
                CreateDirectoryW(path.c_str(), NULL);
                Fill(path, depth + 1, entries);
            } else {
                // Mostly small; now and then more than the copy's buffer.
                const size_t size = Pick(8) == 0 ? 260 * 1024 + Pick(4096) : Pick(5000);
                std::string bytes(size, '\0');
                for (char& b : bytes) b = static_cast<char>(Pick(256));
                bench::WriteFileBytes(path, bytes);
            }
        }
    }

    unsigned Pick(size_t n) { return static_cast<unsigned>(std::uniform_int_distribution<size_t>(0, n - 1)(random_)); }

private:
    std::mt19937 random_;
};

bool LeftOut(const std::wstring& relative) {
    const std::wstring top = relative.substr(0, relative.find(L'\\'));
    for (const wchar_t* name : {L"UpgradeMOXI.exe", L"UpgradeMOXI.log", L"Upgrade"})
        if (_wcsicmp(top.c_str(), name) == 0) return true;
    return false;
}

TEST(HelperSetupCopyFuzz, CopiesExactlyTheTreeOrRefusesALink) {
    RunOnceValueGuard guard;  // removes what a failing case leaves
    const std::wstring scratch = bench::ScratchFolder();
    const std::wstring outside = scratch + L"\\outside";
    CreateDirectoryW(outside.c_str(), NULL);
    bench::WriteFileBytes(outside + L"\\secret.txt", "not the medium's\r\n");
    const std::vector<std::wstring> before = CopyFolders();
    unsigned copied = 0, refused = 0;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::wstring root = scratch + L"\\medium" + std::to_wstring(seed);
        CreateDirectoryW(root.c_str(), NULL);
        RandomMedium medium(seed);
        unsigned entries = 40;
        medium.Fill(root, 0, entries);
        std::unique_ptr<bench::ScopedUnixLink> link;
        if (medium.Pick(4) == 0) {
            const bool toFolder = medium.Pick(2) == 0;
            link.reset(new bench::ScopedUnixLink(root + L"\\linked", toFolder ? outside : outside + L"\\secret.txt"));
            ASSERT_TRUE(link->made());
        }

        SetupCopyPlan plan;
        const ErrorCode planned = PlanSetupCopy(root.c_str(), &plan).code;
        SetupCopy made;
        const ErrorCode code = MakeSetupCopy(root.c_str(), SystemRandom, &made).code;
        const std::wstring copy = made.folder();
        EXPECT_EQ(planned, code);

        if (link) {
            ++refused;
            EXPECT_EQ(kErrSetupCopyRefused, code);
            EXPECT_EQ(CopyStop::kLink, plan.stop);
            EXPECT_STREQ(L"linked", plan.stoppedAt);
            EXPECT_EQ(L"", copy);
        } else {
            ++copied;
            ASSERT_EQ(0u, code) << bench::Utf8(plan.stoppedAt);
            Tree expected;
            unsigned files = 0, folders = 0;
            unsigned long long bytes = 0;
            for (const auto& entry : TreeOf(root)) {
                if (LeftOut(entry.first)) continue;
                expected.push_back(entry);
                const bool folder = entry.first.back() == L'\\';
                folders += folder;
                files += !folder;
                bytes += entry.second.size();
            }
            EXPECT_EQ(files, plan.files);
            EXPECT_EQ(folders, plan.folders);
            EXPECT_EQ(bytes, plan.bytes);
            EXPECT_TRUE(expected == TreeOf(copy)) << "the copy is not the medium's tree";
            made.Drop();
            EXPECT_FALSE(bench::PathExists(copy)) << "the copy did not go again";
        }
        EXPECT_EQ(before, CopyFolders());
    }
    EXPECT_EQ("not the medium's\r\n", bench::ReadFileBytes(outside + L"\\secret.txt"));
    // The seeds give both kinds of medium.
    EXPECT_GT(copied, 0u);
    EXPECT_GT(refused, 0u);
}

// The bounds of depth: sixteen folder levels are copied, seventeen refused
// (HelperSetupCopyFails has the program's answer to that).
TEST(HelperSetupCopyFuzz, SixteenFolderLevelsAreCopied) {
    RunOnceValueGuard guard;
    const std::wstring root = bench::ScratchFolder() + L"\\medium";
    std::wstring folder = root;
    CreateDirectoryW(root.c_str(), NULL);
    for (unsigned level = 0; level < kMaxCopyDepth; ++level) CreateDirectoryW((folder += L"\\d").c_str(), NULL);
    bench::WriteFileBytes(folder + L"\\deep.txt", "deep\r\n");

    SetupCopy made;
    ASSERT_EQ(0u, MakeSetupCopy(root.c_str(), SystemRandom, &made).code);
    const std::wstring copy = made.folder();
    EXPECT_EQ("deep\r\n", bench::ReadFileBytes(copy + folder.substr(root.size()) + L"\\deep.txt"));
    made.Drop();
    EXPECT_FALSE(bench::PathExists(copy));
}

}  // namespace
}  // namespace helper_tests
