// The medium checker on the sample medium and on one broken variant per
// finding: its exit status and the findings its report adds to the sound
// medium's, exactly (a finding that follows from another is not repeated).
#include "checker_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace checker {
namespace {

TEST(MediumCheck, PassesTheSampleMediumAndListsTheDecisions) {
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    medium.AddSampleMedium();
    CheckRun run = Check(Quote(medium.root()) + L" --upgrades 1.0.11 1.0.12 --installed 1.0.13.1 --installed 2.0");
    EXPECT_EQ(0u, run.exitCode) << run.report;
    EXPECT_EQ(std::string::npos, run.report.find("\nerror")) << run.report;
    EXPECT_TRUE(Names(run.report, "ok", "setup-version")) << run.report;
    EXPECT_TRUE(Names(run.report, "ok", "upgrades")) << run.report;
    EXPECT_TRUE(Names(run.report, "ok", "batch-helper")) << run.report;
    // What it measures, and an ok that never comes with a length over the limit.
    EXPECT_NE(
        std::string::npos,
        run.report.find("ok      location-length: the medium's folder itself (" + bench::Utf8(medium.root()) + ") is " +
                        std::to_string(medium.root().size()) + " characters long; it may be at most 227 characters"))
        << run.report;
    // The launcher's own decisions: staging only over the two versions; a
    // fourth field makes the installed version older.
    for (const char* line : {"  nothing installed  fresh install", "  1.0.11             upgrade: Purgekit.dll staged",
                             "  1.0.12             upgrade: Purgekit.dll staged",
                             "  1.0.13             nothing: the same", "  1.0.14             nothing: newer",
                             "  1.0.13.1           upgrade: starts", "  2.0                nothing: newer"})
        EXPECT_NE(std::string::npos, run.report.find(line)) << line << "\n" << run.report;
    EXPECT_NE(std::string::npos, run.report.find("Result: the medium will work")) << run.report;
    EXPECT_NE(std::string::npos, run.report.find("\nwarning unsigned: UpgradeMOXI.exe: not signed")) << run.report;
    // Its only warnings are the test build's unsigned programs, and a test
    // build waives them.
    for (const std::string& line : FindingLines(run.report))
        if (line.compare(0, 8, "warning ") == 0) { EXPECT_EQ("warning unsigned", SeverityAndCheck(line)) << line; }
    CheckRun waived = Check(Quote(medium.root()) + L" --waive unsigned");
    EXPECT_EQ(0u, waived.exitCode) << waived.report;
    EXPECT_EQ(std::string::npos, waived.report.find("\nwarning")) << waived.report;
    EXPECT_NE(std::string::npos, waived.report.find("\nnote    unsigned: UpgradeMOXI.exe")) << waived.report;
}

// A program with a certificate table counts as signed: no warning for it.
TEST(MediumCheck, WarnsOnlyAboutProgramsWithoutASignature) {
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    medium.AddSampleMedium();
    for (const wchar_t* program : {L"UpgradeMOXI.exe", L"Setup.exe"}) {
        std::string image = bench::ReadFileBytes(medium.Path(program));
        const size_t nt = *reinterpret_cast<const DWORD*>(&image[0x3C]);
        const size_t security = nt + 24 + 96 + 8 * IMAGE_DIRECTORY_ENTRY_SECURITY;  // PE32 optional header
        *reinterpret_cast<DWORD*>(&image[security]) = static_cast<DWORD>(image.size());
        *reinterpret_cast<DWORD*>(&image[security + 4]) = 16;
        image.append(16, '\0');
        bench::WriteFileBytes(medium.Path(program), image);
    }

    CheckRun run = Check(Quote(medium.root()));
    EXPECT_EQ(0u, run.exitCode) << run.report;
    EXPECT_EQ(std::string::npos, run.report.find("warning unsigned: UpgradeMOXI.exe")) << run.report;
    EXPECT_EQ(std::string::npos, run.report.find("warning unsigned: Setup.exe")) << run.report;
    EXPECT_NE(std::string::npos, run.report.find("warning unsigned: UpgradeAide.exe")) << run.report;
}

struct Variant {
    const char* name;
    // The findings the report adds to the sound medium's, each "severity
    // check"; the exit status is 1 when one of them is an error.
    std::set<std::string> adds;
    std::function<void(bench::Medium&)> damage;
    const wchar_t* options = L"";
    const wchar_t* folder = L"medium";  // inside the scratch folder; null: 228 characters long
    size_t length = 228;
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

void Remove(bench::Medium& m, const wchar_t* relative) { bench::RemoveTree(m.Path(relative)); }

void Replace(bench::Medium& m, const wchar_t* relative, const wchar_t* fixture) {
    bench::CopyFileTo(bench::FixturePath(fixture), m.Path(relative));
}

void Batch(bench::Medium& m, const std::string& helperLine) {
    bench::WriteFileBytes(m.Path(L"Upgrade\\UpgradeMOXI.bat"),
                          "@echo off\r\nsetlocal\r\n" + helperLine + "\r\nendlocal & exit /b %ERRORLEVEL%\r\n");
}

const char kSampleGuid[] = "{6E1A4C2B-93F7-4D58-B0A2-7C5E19D3F486}";

// The template's handling of a drive root, before a line that starts the helper.
const char kRootsDot[] = "set D=%~1\r\nif \"%D:~-1%\"==\"\\\" set \"D=%D%.\"\r\n";

// The start of a Windows Installer package: a compound file's header (512-byte
// sectors, the directory in sector 0) and its root entry, of the package's class.
std::string MsiPackage() {
    std::string file(2048, '\0');
    const unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    file.replace(0, 8, reinterpret_cast<const char*>(signature), 8);
    file[0x18] = 0x3E;
    file[0x1A] = 3;
    file[0x1C] = '\xFE';
    file[0x1D] = '\xFF';
    file[0x1E] = 9;
    file[0x20] = 6;
    const std::wstring root = L"Root Entry";
    for (size_t i = 0; i < root.size(); ++i) file[512 + 2 * i] = static_cast<char>(root[i]);
    file[512 + 0x40] = static_cast<char>(2 * (root.size() + 1));
    file[512 + 0x42] = 5;
    const unsigned char msiClass[] = {0x84, 0x10, 0x0C, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    file.replace(512 + 0x50, 16, reinterpret_cast<const char*>(msiClass), 16);
    return file;
}

const Variant kVariants[] = {
    {"LauncherMissing", {"error launcher-missing"}, [](bench::Medium& m) { Remove(m, L"UpgradeMOXI.exe"); }},
    {"SetupMissing", {"error setup-missing"}, [](bench::Medium& m) { Remove(m, L"Setup.exe"); }},
    {"SetupIsAFolder",
     {"error setup-missing"},
     [](bench::Medium& m) {
         Remove(m, L"Setup.exe");
         CreateDirectoryW(m.Path(L"Setup.exe").c_str(), NULL);
     }},
    {"SetupNot32Bit", {"error setup-not-32-bit"}, Make64BitSetup},
    {"Setup64BitForA64BitFleet", {"note setup-not-32-bit"}, Make64BitSetup, L"--allow-64-bit"},
    {"SetupArmOnlyEvenForA64BitFleet",
     {"error setup-not-32-bit"},
     [](bench::Medium& m) { SetMachine(m, IMAGE_FILE_MACHINE_ARMNT); },
     L"--allow-64-bit"},
    {"SetupEmpty",
     {"error setup-not-32-bit"},
     [](bench::Medium& m) { bench::WriteFileBytes(m.Path(L"Setup.exe"), ""); }},
    {"SetupIsAnMsiPackage",
     {"error setup-not-32-bit"},
     [](bench::Medium& m) { bench::WriteFileBytes(m.Path(L"Setup.exe"), MsiPackage()); }},
    {"SetupWithoutVersion",
     {"error setup-version"},
     [](bench::Medium& m) { Replace(m, L"Setup.exe", L"installer_noversion.exe"); }},
    {"SetupVersionWithoutDigits", {"error setup-version"}, [](bench::Medium& m) { m.AddInstaller(L"Release"); }},
    {"SetupVersionWithFourthField",
     {"warning setup-version-fourth-field"},
     [](bench::Medium& m) { m.AddInstaller(L"1.0.13.1"); }},
    // The resource scripts' comma style: the launcher reads it as 1.
    {"SetupVersionWithCommas", {"error setup-version"}, [](bench::Medium& m) { m.AddInstaller(L"1, 0, 14, 0"); }},
    {"SetupVersionWithNumbersAfterAWord",
     {"error setup-version"},
     [](bench::Medium& m) { m.AddInstaller(L"1.0.14 build 7"); }},
    {"SetupVersionWithCommasUpgradingNothing",
     {"warning setup-version", "error upgrades"},
     [](bench::Medium& m) { m.AddInstaller(L"1, 0, 14, 0"); },
     L"--upgrades 1.0.11 1.0.12"},
    {"SetupVersionWithCommasStillUpgrading",
     {"warning setup-version"},
     [](bench::Medium& m) { m.AddInstaller(L"1, 0, 14, 0"); },
     L"--upgrades 0.9"},
    {"UpgradesTheSameVersion", {"error upgrades"}, nullptr, L"--upgrades 1.0.12 1.0.13"},
    // Every /S run shows message 132 and waits.
    {"ResponseFileMissing", {"error response-file"}, [](bench::Medium& m) { Remove(m, L"Setup.iss"); }},
    {"ResponseFileMissingOnAnInteractiveMedium",
     {"note response-file"},
     [](bench::Medium& m) { Remove(m, L"Setup.iss"); },
     L"--interactive-only"},
    {"SettingsMissing", {"error settings-guid"}, [](bench::Medium& m) { Remove(m, L"Upgrade\\UpgradeMOXI.ini"); }},
    {"GuidWithABlank",
     {"error settings-guid"},
     [](bench::Medium& m) { m.AddSettingsText("[MOXI]\r\nPRODUCT_GUID={6E1A4C2B 93F7}\r\n"); }},
    {"GuidLongerThan63",
     {"error settings-guid"},
     [](bench::Medium& m) { m.AddSettingsText("[MOXI]\r\nPRODUCT_GUID=" + std::string(70, 'A') + "\r\n"); }},
    {"GuidWithTheKeysPrefix",
     {"error settings-guid-prefix"},
     [](bench::Medium& m) {
         m.AddSettingsText(std::string("[MOXI]\r\nPRODUCT_GUID=InstallShield_") + kSampleGuid + "\r\n");
     }},
    // The launcher finds no InstallShield_<GUID> record: a fresh install over the old version.
    {"GuidWithoutBraces",
     {"error settings-guid-form"},
     [](bench::Medium& m) { m.AddSettingsText("[MOXI]\r\nPRODUCT_GUID=6E1A4C2B-93F7-4D58-B0A2-7C5E19D3F486\r\n"); }},
    {"GuidWithoutBracesWaived",
     {"note settings-guid-form"},
     [](bench::Medium& m) { m.AddSettingsText("[MOXI]\r\nPRODUCT_GUID=6E1A4C2B-93F7-4D58-B0A2-7C5E19D3F486\r\n"); },
     L"--waive settings-guid-form"},
    {"GuidOfTheTemplate",
     {"error settings-guid-placeholder"},
     [](bench::Medium& m) {
         bench::CopyFileTo(TemplateFile(L"Upgrade\\UpgradeMOXI.ini"), m.Path(L"Upgrade\\UpgradeMOXI.ini"));
     }},
    {"BatchMissing", {"error batch-missing"}, [](bench::Medium& m) { Remove(m, L"Upgrade\\UpgradeMOXI.bat"); }},
    // Two findings of their own: neither follows from the other.
    {"SetupAndBatchMissing",
     {"error setup-missing", "error batch-missing"},
     [](bench::Medium& m) {
         Remove(m, L"Setup.exe");
         Remove(m, L"Upgrade\\UpgradeMOXI.bat");
     }},
    // The helper started with the folder unquoted: 0x80800101 at run time.
    {"BatchFolderUnquoted",
     {"error batch-helper"},
     [](bench::Medium& m) {
         Batch(m, "set DIR=%~1\r\nif \"%DIR:~-1%\"==\"\\\" set \"DIR=%DIR%.\"\r\n\"%~dp0UpgradeAide.exe\" %DIR% %3");
     }},
    // Silent runs register Setup.exe without /s: its wizard waits at the next logon.
    {"BatchWithoutTheSwitch",
     {"error batch-helper"},
     [](bench::Medium& m) { Batch(m, std::string(kRootsDot) + "\"%~dp0UpgradeAide.exe\" \"%D%\""); }},
    {"BatchWithoutTheSwitchOnAnInteractiveMedium",
     {"note batch-helper"},
     [](bench::Medium& m) { Batch(m, std::string(kRootsDot) + "\"%~dp0UpgradeAide.exe\" \"%D%\""); },
     L"--interactive-only"},
    {"BatchWithoutTheSwitchOrTheDriveRootsDot",
     {"error batch-helper"},
     [](bench::Medium& m) { Batch(m, "\"%~dp0UpgradeAide.exe\" \"%~1\""); }},
    // Runs without a switch hand the helper an empty argument: no interactive medium takes it.
    {"BatchQuotingTheSwitchOnAnInteractiveMedium",
     {"error batch-helper"},
     [](bench::Medium& m) { Batch(m, std::string(kRootsDot) + "\"%~dp0UpgradeAide.exe\" \"%D%\" \"%~3\""); },
     L"--interactive-only"},
    {"BatchWithEveryParameter",
     {"error batch-helper"},
     [](bench::Medium& m) { Batch(m, "\"%~dp0UpgradeAide.exe\" %*"); }},
    // The launcher's own quotes handed on: the helper reads a drive root's
    // "X:\" as X:\ itself.
    {"BatchWithoutTheDriveRootsDot",
     {},
     [](bench::Medium& m) { Batch(m, "start \"\" /wait \"%~dp0UpgradeAide.exe\" %1 %3"); }},
    {"BatchNotStartingTheHelper",
     {"error batch-helper"},
     [](bench::Medium& m) { Batch(m, "rem \"%~dp0UpgradeAide.exe\" \"%~1\" %3\r\necho nothing"); }},
    {"HelperMissing", {"error helper-missing"}, [](bench::Medium& m) { Remove(m, L"Upgrade\\UpgradeAide.exe"); }},
    {"FamilyAListMissing", {"error delete-list"}, [](bench::Medium& m) { Remove(m, L"Upgrade\\5802-DeleteFile.txt"); }},
    {"CommonListMissing",
     {"error delete-list"},
     [](bench::Medium& m) { Remove(m, L"Upgrade\\none-Exception File.txt"); }},
    {"ListIsAFolder",
     {"error delete-list-folder"},
     [](bench::Medium& m) {
         Remove(m, L"Upgrade\\ZRL-DeleteFile.txt");
         CreateDirectoryW(m.Path(L"Upgrade\\ZRL-DeleteFile.txt").c_str(), NULL);
     }},
    {"ListNamesOutsideAscii",
     {"error delete-list-names"},
     [](bench::Medium& m) { m.AddDeleteListText(L"ZRL-DeleteFile.txt", "Caf\xE9.dll\r\n"); }},
    {"ListNamesReachingOut",
     {"error delete-list-names"},
     [](bench::Medium& m) { m.AddDeleteListText(L"ZRL-DeleteFile.txt", "..\\other\\tool.exe\r\n"); }},
    {"ListNamesForALibraryOfOnesOwn",
     {"note delete-list-names"},
     [](bench::Medium& m) { m.AddDeleteListText(L"ZRL-DeleteFile.txt", "*.tmp\r\n"); },
     L"--waive delete-list-names"},
    {"ListRefusedWhole",
     {"error delete-list-refused"},
     [](bench::Medium& m) { m.AddDeleteListText(L"ZRL-DeleteFile.txt", std::string("Old\0.dll\r\n", 9)); }},
    {"LibraryMissing", {"error library-missing"}, [](bench::Medium& m) { Remove(m, L"Upgrade\\Purgekit.dll"); }},
    {"LibraryNotADll",
     {"error library-not-32-bit-dll"},
     [](bench::Medium& m) { Replace(m, L"Upgrade\\Purgekit.dll", L"not_a_library.dll"); }},
    {"LibraryWithoutRemoveFilseSP",
     {"error library-exports"},
     [](bench::Medium& m) { Replace(m, L"Upgrade\\Purgekit.dll", L"purgekit_onlyfilses.dll"); }},
    {"LibraryWithDecoratedExports",
     {"error library-exports"},
     [](bench::Medium& m) { Replace(m, L"Upgrade\\Purgekit.dll", L"purgekit_decorated.dll"); }},
    {"LibraryWithCxxExports",
     {"error library-exports"},
     [](bench::Medium& m) { Replace(m, L"Upgrade\\Purgekit.dll", L"purgekit_cxx.dll"); }},
    {"LibraryDependencyMissing",
     {"error library-dependency"},
     [](bench::Medium& m) { Replace(m, L"Upgrade\\Purgekit.dll", L"purgekit_dependent.dll"); }},
    {"NameNoCodePageHolds",
     {"warning names-codepage"},
     [](bench::Medium& m) { bench::WriteFileBytes(m.Path(L"\uc5c5\u00e9.txt"), "notes\r\n"); }},
    {"FolderWithPercent", {"error location-percent"}, nullptr, L"", L"%OS%"},
    // One more than the helper's delete lists allow: one finding, not also
    // "missing" for the list whose path no longer fits.
    {"FolderTooLong", {"error location-length"}, nullptr, L"", nullptr, 228},
    // Too long for the launcher's settings file, batch file and the helper's
    // library too: still one finding.
    {"FolderFarTooLong", {"error location-length"}, nullptr, L"", nullptr, 240},
    {"FolderOutsideTheCodePage", {"error location-codepage"}, nullptr, L"", L"medium \u0100"},
    // Held by this PC's code page, not by the Japanese, Chinese and Korean ones.
    {"FolderOutsideOtherCodePages", {"error location-codepage"}, nullptr, L"", L"m\u00e9dium"},
};

class BrokenMedium : public testing::TestWithParam<Variant> {};

TEST_P(BrokenMedium, AddsItsFindingAndNoOther) {
    const Variant& v = GetParam();
    // The sound medium's findings, to tell the variant's from them.
    std::set<std::string> sound;
    {
        bench::Medium medium(bench::ScratchFolder() + L"\\sound");
        medium.AddSampleMedium();
        sound = FindingLines(Check(Quote(medium.root())).report);
    }
    std::wstring folder = bench::ScratchFolder();
    if (v.folder) {
        folder += L"\\" + std::wstring(v.folder);
    } else {
        while (folder.size() < v.length)
            folder += L"\\" + std::wstring(std::min<size_t>(v.length - 1 - folder.size(), 60), L'd');
        ASSERT_EQ(v.length, folder.size());
    }
    bench::Medium medium(folder);
    medium.AddSampleMedium();
    if (v.damage) v.damage(medium);

    CheckRun run = Check(Quote(medium.root()) + L" " + v.options);

    std::set<std::string> added;
    for (const std::string& line : FindingLines(run.report))
        if (!sound.count(line)) added.insert(SeverityAndCheck(line));
    EXPECT_EQ(v.adds, added) << run.report;
    bool error = false;
    for (const std::string& f : v.adds) error = error || f.compare(0, 6, "error ") == 0;
    EXPECT_EQ(error ? 1u : 0u, run.exitCode) << run.report;
    EXPECT_NE(std::string::npos, run.report.find(error ? "Result: the medium has" : "Result: the medium will work"))
        << run.report;
    // A decision that refers to a finding refers to one the report prints.
    for (size_t at = run.report.find("(see "); at != std::string::npos; at = run.report.find("(see ", at + 1)) {
        const std::string check = run.report.substr(at + 5, run.report.find(')', at) - at - 5);
        bool printed = false;
        for (const std::string& line : FindingLines(run.report))
            printed = printed || SeverityAndCheck(line).substr(SeverityAndCheck(line).find(' ') + 1) == check;
        EXPECT_TRUE(printed) << check << "\n" << run.report;
    }
}

INSTANTIATE_TEST_SUITE_P(Findings, BrokenMedium, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

// Setup.exe of each installer kind, made from the recording installer with
// the kind's marks: what the report says of its switches.
struct KindCase {
    const char* name;
    Kind kind;
    const char* finding;  // "severity setup-switches"
    const wchar_t* options = L"";
    bool placeholderIss = false;  // the template's Setup.iss in place of the sample's
    const char* also = nullptr;   // a further finding
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

const KindCase kKindCases[] = {
    {"Unknown", Kind::kNone, "note setup-switches"},
    {"Nsis", Kind::kNsis, "error setup-switches"},
    {"NsisTriedByTheAuthor", Kind::kNsis, "note setup-switches", L"--setup-switches-tried"},
    {"InnoSetup", Kind::kInno, "error setup-switches"},
    {"InstallShield", Kind::kInstallShield, "ok      setup-switches"},
    {"InstallShieldStream", Kind::kInstallShieldStream, "ok      setup-switches"},
    {"InstallShieldWithThePlaceholderIss", Kind::kInstallShield, "ok      setup-switches", L"", true,
     "error response-file-placeholder"},
    {"InstallShieldWithThePlaceholderIssOnAnInteractiveMedium", Kind::kInstallShield, "ok      setup-switches",
     L"--interactive-only", true, "note response-file-placeholder"},
    {"NsisWithThePlaceholderIss", Kind::kNsis, "error setup-switches", L"", true},
    {"NsisOnAnInteractiveMedium", Kind::kNsis, "note setup-switches", L"--interactive-only"},
    {"WixBurn", Kind::kBurn, "ok      setup-switches"},
    {"MsiWrapper", Kind::kMsiWrapper, "error setup-switches"},
    {"MsiWrapperTriedByTheAuthor", Kind::kMsiWrapper, "note setup-switches", L"--setup-switches-tried"},
};

class InstallerKinds : public testing::TestWithParam<KindCase> {};

TEST_P(InstallerKinds, SaysWhetherItTakesBothSwitches) {
    const KindCase& c = GetParam();
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    medium.AddSampleMedium();
    medium.AddInstaller(L"1.0.13");
    MarkSetup(medium, c.kind);
    if (c.placeholderIss) bench::CopyFileTo(TemplateFile(L"Setup.iss"), medium.Path(L"Setup.iss"));

    CheckRun run = Check(Quote(medium.root()) + L" " + c.options);

    std::string finding = c.finding;
    const std::string severity = finding.substr(0, finding.find(' '));
    const std::string check = finding.substr(finding.rfind(' ') + 1);
    EXPECT_TRUE(Names(run.report, severity.c_str(), check.c_str())) << run.report;
    const std::string also = c.also ? c.also : "";
    const std::string alsoSeverity = also.substr(0, also.find(' '));
    const bool error = severity == "error" || alsoSeverity == "error";
    if (c.also) {
        EXPECT_TRUE(Names(run.report, alsoSeverity.c_str(), also.substr(also.rfind(' ') + 1).c_str())) << run.report;
    } else {
        EXPECT_FALSE(Names(run.report, "error", "response-file-placeholder")) << run.report;
    }
    EXPECT_EQ(error ? 1u : 0u, run.exitCode) << run.report;
}

INSTANTIATE_TEST_SUITE_P(Table, InstallerKinds, testing::ValuesIn(kKindCases),
                         [](const testing::TestParamInfo<KindCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

TEST(MediumCheck, HelpExitsWith0AndUsageErrorsWith2) {
    CheckRun help = Check(L"--help");
    EXPECT_EQ(0u, help.exitCode);
    EXPECT_NE(std::string::npos, help.report.find("usage: MediumCheck.exe <medium folder>")) << help.report;
    EXPECT_NE(std::string::npos, help.report.find("--upgrades VERSION")) << help.report;
    EXPECT_EQ(2u, Check(L"").exitCode);
    EXPECT_EQ(2u, Check(Quote(bench::ScratchFolder() + L"\\nothing here")).exitCode);
    EXPECT_EQ(2u, Check(Quote(bench::ScratchFolder()) + L" --unknown").exitCode);
    EXPECT_EQ(2u, Check(Quote(bench::ScratchFolder()) + L" --upgrades").exitCode);
    EXPECT_EQ(2u, Check(Quote(bench::ScratchFolder()) + L" --upgrades --allow-64-bit").exitCode);
    EXPECT_EQ(2u, Check(Quote(bench::ScratchFolder()) + L" " + Quote(bench::ScratchFolder())).exitCode);
}

}  // namespace
}  // namespace checker
