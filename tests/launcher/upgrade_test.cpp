// The upgrade branch: the confirmation box, the removal library's staging
// and the batch file's parameters.
#include <gtest/gtest.h>

#include "launcher_run.h"

namespace launcher_test {
namespace {

const char kNewLibrary[] = "removal library of the medium";
const char kOldLibrary[] = "old copy";

// Installed `installed`, the medium's removal library, and the package folder.
void PrepareUpgrade(LauncherMedium& m, const std::wstring& installed) {
    m.AddStandardFiles(L"2.0");
    m.Install(installed);
    bench::WriteFileBytes(m.medium.Path(L"Upgrade\\Purgekit.dll"), kNewLibrary);
    m.AddFolder(PackageFolder());
}

std::wstring StagedLibrary() { return PackageFolder() + L"\\Purgekit.dll"; }

std::wstring BatchParameters(const LauncherMedium& m, const wchar_t* suffix) {
    return L"\"" + m.medium.root() + L"\" " + kGuid + suffix;
}

struct Language {
    const char* lang;
    std::wstring text;
};

void PrintTo(const Language& l, std::ostream* os) { *os << l.lang; }

class ConfirmationLanguage : public testing::TestWithParam<Language> {};

// The answer No ends the launcher: nothing copied, nothing started.
TEST_P(ConfirmationLanguage, ShowsMessage131AndNoStops) {
    LauncherMedium m;
    PrepareUpgrade(m, L"1.0.11");
    bench::RunOptions options;
    options.lang = GetParam().lang;
    options.answers = {bench::Answer::No};
    bench::RunResult run = m.Run(L"", options);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_TRUE(IsConfirmationBox(run.boxes[0], GetParam().text));
    EXPECT_FALSE(bench::PathExists(StagedLibrary()));
    EXPECT_TRUE(m.NothingStarted());
}

INSTANTIATE_TEST_SUITE_P(
    FiveLanguages, ConfirmationLanguage,
    testing::Values(Language{"zh_TW.UTF-8", L"本電腦在進行以下更新過程後將重新啟動。\n\n您想要繼續嗎\xFF1F"},
                    Language{"en_US.UTF-8", kConfirmEnglish},
                    Language{"ja_JP.UTF-8",
                             L"このコンピュータは、アップグレードを実行した後、再起動されます。\n\n続行しますか\xFF1F"},
                    Language{"ko_KR.UTF-8",
                             L"업그레이드를 진행하기 위해서 컴퓨터가 재부팅 됩니다. \n\n  계속 하시겠습니까?"},
                    Language{"zh_CN.UTF-8", L"本电脑在进行以下升级过程后将重新启动。\n\n您想要继续吗?"}));

TEST(UpgradeBranch, YesStagesAndStartsTheBatch) {
    LauncherMedium m;
    PrepareUpgrade(m, L"1.0.12");
    bench::RunResult run = m.Run(L"", {bench::Answer::Yes});
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_TRUE(IsConfirmationBox(run.boxes[0], kConfirmEnglish));
    EXPECT_EQ(m.medium.WaitForBatchRecord(), BatchParameters(m, L""));
    EXPECT_EQ(bench::ReadFileBytes(StagedLibrary()), kNewLibrary);
    EXPECT_FALSE(m.medium.InstallerRan());
}

struct Staging {
    const char* name;
    std::wstring installed;
    bool familyA, familyB;  // ACPI device keys present
    bool staged;
};

void PrintTo(const Staging& s, std::ostream* os) { *os << s.name; }

class StagingTable : public testing::TestWithParam<Staging> {};

// An old copy in the package folder shows both ways: replaced, or left alone.
TEST_P(StagingTable, CopiesTheLibraryOnlyFor1011And1012OnFamilyB) {
    const Staging& s = GetParam();
    LauncherMedium m;
    PrepareUpgrade(m, s.installed);
    bench::WriteFileBytes(StagedLibrary(), kOldLibrary);
    m.AddFamilyKeys(s.familyA, s.familyB);
    bench::RunResult run = m.Run(L"/S");
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(m.medium.WaitForBatchRecord(), BatchParameters(m, L" /S"));
    EXPECT_EQ(bench::ReadFileBytes(StagedLibrary()), s.staged ? kNewLibrary : kOldLibrary);
}

INSTANTIATE_TEST_SUITE_P(VersionsAndFamilies, StagingTable,
                         testing::Values(Staging{"V1011NoKeys", L"1.0.11", false, false, true},
                                         Staging{"V1012NoKeys", L"1.0.12", false, false, true},
                                         Staging{"V1011FamilyBKey", L"1.0.11", false, true, true},
                                         Staging{"V1012BothKeys", L"1.0.12", true, true, true},
                                         Staging{"V1011FamilyA", L"1.0.11", true, false, false},
                                         Staging{"V1012FamilyA", L"1.0.12", true, false, false},
                                         Staging{"V1010", L"1.0.10", false, false, false},
                                         Staging{"V1013", L"1.0.13", false, false, false},
                                         Staging{"FourthField", L"1.0.11.0", false, false, false},
                                         Staging{"LeadingZero", L"1.0.011", false, false, false},
                                         Staging{"TrailingLetters", L"1.0.12b", false, false, false},
                                         Staging{"Normalised", L" v1.0.12 ", false, false, true}));

// A medium on a disc hands the library over read-only, and the copy keeps
// that attribute: the staged library must still be replaced when the
// upgrade is started again (an upgrade that did not finish), from the same
// disc.
TEST(UpgradeBranch, StagesAgainFromAReadOnlyMedium) {
    LauncherMedium m;
    PrepareUpgrade(m, L"1.0.11");
    const std::wstring source = m.medium.Path(L"Upgrade\\Purgekit.dll");
    ASSERT_TRUE(SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY));
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        bench::RunResult started = m.Run(L"/S");
        EXPECT_TRUE(started.boxes.empty());
        for (int wait = 0; wait < 300 && m.medium.BatchRecords().size() < static_cast<size_t>(run); ++wait) Sleep(100);
        EXPECT_EQ(m.medium.BatchRecords().size(), static_cast<size_t>(run));
        EXPECT_EQ(bench::ReadFileBytes(StagedLibrary()), kNewLibrary);
        const DWORD attributes = GetFileAttributesW(StagedLibrary().c_str());
        EXPECT_FALSE(attributes & FILE_ATTRIBUTE_READONLY) << std::hex << attributes;
    }
    SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(StagedLibrary().c_str(), FILE_ATTRIBUTE_NORMAL);
}

struct Modes {
    const char* name;
    const wchar_t* args;
    const wchar_t* suffix;
    bool confirmation;
};

void PrintTo(const Modes& m, std::ostream* os) { *os << m.name; }

class BatchModes : public testing::TestWithParam<Modes> {};

TEST_P(BatchModes, HandsTheFolderGuidAndSwitch) {
    const Modes& mode = GetParam();
    LauncherMedium m;
    m.AddStandardFiles();
    m.Install(L"1.0.10");
    bench::RunResult run = m.Run(mode.args, {bench::Answer::Yes});
    ASSERT_EQ(run.boxes.size(), mode.confirmation ? 1u : 0u);
    if (mode.confirmation) { EXPECT_TRUE(IsConfirmationBox(run.boxes[0], kConfirmEnglish)); }
    EXPECT_EQ(m.medium.WaitForBatchRecord(), BatchParameters(m, mode.suffix));
    EXPECT_EQ(m.medium.BatchRecords().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(FourCombinations, BatchModes,
                         testing::Values(Modes{"Neither", L"", L"", true}, Modes{"Silent", L"/S", L" /S", false},
                                         Modes{"Debug", L"/D", L" /D", true}, Modes{"Both", L"/SD", L" /SD", false}));

}  // namespace
}  // namespace launcher_test
