// MediumCheck.exe assemble in a release laid out as release.sh lays it out
// (the built programs, the repository's template): the medium it makes from
// an installer folder, a GUID and four lists, and what it refuses.
#include "checker_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace checker {
namespace {

const wchar_t kGuid[] = L"{6E1A4C2B-93F7-4D58-B0A2-7C5E19D3F486}";
const wchar_t* const kLists[] = {L"ZRL-DeleteFile.txt", L"none-Exception File.txt", L"3317-DeleteFile.txt",
                                 L"5802-DeleteFile.txt"};

// A release, the product's installer folder and the author's lists in a
// scratch folder of their own.
class Assembly {
public:
    Assembly() : root_(bench::ScratchFolder() + L"\\work") {
        Put(bench::CheckerExe(), L"release\\tools\\MediumCheck.exe");
        Put(bench::LauncherExe(), L"release\\medium\\UpgradeMOXI.exe");
        Put(bench::DeployExe(), L"release\\medium\\UpgradeDeploy.exe");
        Put(bench::HelperExe(), L"release\\medium\\Upgrade\\UpgradeAide.exe");
        Put(bench::ReferenceRemovalLibrary(), L"release\\sdk\\Purgekit.dll");
        for (const wchar_t* file : {L"Setup.iss", L"Upgrade\\UpgradeMOXI.bat", L"Upgrade\\UpgradeMOXI.ini"})
            Put(TemplateFile(file), (L"release\\template\\" + std::wstring(file)).c_str());
        for (const wchar_t* list : kLists) {
            Put(TemplateFile((L"Upgrade\\" + std::wstring(list)).c_str()),
                (L"release\\template\\Upgrade\\" + std::wstring(list)).c_str());
            Write((L"lists\\" + std::wstring(list)).c_str(), "; nothing\r\nOld.dll\r\n");
        }
        Put(bench::FixturePath(L"sample_setup.exe"), L"installer\\Setup.exe");
        Write(L"installer\\Data\\product.cab", "cabinet\r\n");
    }

    std::wstring Path(const wchar_t* relative) const { return root_.path() + L"\\" + relative; }
    std::wstring Checker() const { return Path(L"release\\tools\\MediumCheck.exe"); }
    std::wstring Arguments(const std::wstring& guid = kGuid) const {
        return L"assemble --installer " + Quote(Path(L"installer")) + L" --guid " + guid + L" --lists " +
               Quote(Path(L"lists")) + L" --out " + Quote(Path(L"medium"));
    }
    void Put(const std::wstring& from, const wchar_t* relative) { bench::CopyFileTo(from, Parents(relative)); }
    void Write(const wchar_t* relative, const std::string& bytes) { bench::WriteFileBytes(Parents(relative), bytes); }

private:
    // The path, with the folders above it made.
    std::wstring Parents(const wchar_t* relative) const {
        const std::wstring to = Path(relative);
        for (size_t at = to.find(L'\\', root_.path().size() + 1); at != std::wstring::npos; at = to.find(L'\\', at + 1))
            CreateDirectoryW(to.substr(0, at).c_str(), NULL);
        return to;
    }
    bench::ScopedFolder root_;
};

TEST(Assemble, LaysTheMediumOutFromTheReleaseAndChecksIt) {
    Assembly a;
    CheckRun run = Check(a.Arguments() + L" --upgrades 1.0.11 1.0.12", a.Checker());
    EXPECT_EQ(0u, run.exitCode) << run.report;
    EXPECT_NE(std::string::npos, run.report.find("Result: the medium will work")) << run.report;
    EXPECT_TRUE(Names(run.report, "ok", "upgrades")) << run.report;
    // Each file from where it belongs.
    const struct {
        const wchar_t* onMedium;
        std::wstring from;
    } files[] = {
        {L"UpgradeMOXI.exe", a.Path(L"release\\medium\\UpgradeMOXI.exe")},
        {L"UpgradeDeploy.exe", a.Path(L"release\\medium\\UpgradeDeploy.exe")},
        {L"Upgrade\\UpgradeAide.exe", a.Path(L"release\\medium\\Upgrade\\UpgradeAide.exe")},
        {L"Upgrade\\UpgradeMOXI.bat", a.Path(L"release\\template\\Upgrade\\UpgradeMOXI.bat")},
        {L"Upgrade\\Purgekit.dll", a.Path(L"release\\sdk\\Purgekit.dll")},
        {L"Setup.exe", a.Path(L"installer\\Setup.exe")},
        {L"Data\\product.cab", a.Path(L"installer\\Data\\product.cab")},
        {L"Setup.iss", a.Path(L"release\\template\\Setup.iss")},
        {L"Upgrade\\ZRL-DeleteFile.txt", a.Path(L"lists\\ZRL-DeleteFile.txt")},
        {L"Upgrade\\none-Exception File.txt", a.Path(L"lists\\none-Exception File.txt")},
        {L"Upgrade\\3317-DeleteFile.txt", a.Path(L"lists\\3317-DeleteFile.txt")},
        {L"Upgrade\\5802-DeleteFile.txt", a.Path(L"lists\\5802-DeleteFile.txt")},
    };
    for (const auto& f : files) {
        const std::string bytes = bench::ReadFileBytes(a.Path((L"medium\\" + std::wstring(f.onMedium)).c_str()));
        EXPECT_FALSE(bytes.empty()) << bench::Utf8(f.onMedium);
        EXPECT_EQ(bench::ReadFileBytes(f.from), bytes) << bench::Utf8(f.onMedium);
    }
    // The settings file is the template's with the GUID in the placeholder's place.
    std::string settings = bench::ReadFileBytes(a.Path(L"release\\template\\Upgrade\\UpgradeMOXI.ini"));
    const std::string placeholder = "{00000000-0000-0000-0000-000000000000}";
    ASSERT_NE(std::string::npos, settings.find(placeholder));
    settings.replace(settings.find(placeholder), placeholder.size(), bench::Utf8(kGuid));
    EXPECT_EQ(settings, bench::ReadFileBytes(a.Path(L"medium\\Upgrade\\UpgradeMOXI.ini")));
    EXPECT_FALSE(bench::PathExists(a.Path(L"medium\\README.md")));
}

// An installer's own Setup.iss is taken, not the placeholder; --force writes
// over an earlier medium and leaves what else it held.
TEST(Assemble, TakesTheInstallersResponseFileAndWritesOverWithForce) {
    Assembly a;
    ASSERT_EQ(0u, Check(a.Arguments(), a.Checker()).exitCode);
    bench::WriteFileBytes(a.Path(L"installer\\Setup.iss"), "[InstallShield Silent]\r\nVersion=v7.00\r\n");
    bench::WriteFileBytes(a.Path(L"medium\\notes.txt"), "mine\r\n");
    EXPECT_EQ(2u, Check(a.Arguments(), a.Checker()).exitCode);
    EXPECT_NE(bench::ReadFileBytes(a.Path(L"installer\\Setup.iss")),
              bench::ReadFileBytes(a.Path(L"medium\\Setup.iss")));

    CheckRun run = Check(a.Arguments() + L" --force", a.Checker());
    EXPECT_EQ(0u, run.exitCode) << run.report;
    EXPECT_EQ(bench::ReadFileBytes(a.Path(L"installer\\Setup.iss")),
              bench::ReadFileBytes(a.Path(L"medium\\Setup.iss")));
    EXPECT_EQ("mine\r\n", bench::ReadFileBytes(a.Path(L"medium\\notes.txt")));
}

struct Refusal {
    const char* name;
    std::function<std::wstring(Assembly&)> arrange;  // answers the arguments
    DWORD exitCode;
    const char* finding;  // for exit code 1: the check's error that names it
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

const Refusal kRefusals[] = {
    {"OutNotEmpty",
     [](Assembly& a) {
         a.Write(L"medium\\notes.txt", "mine\r\n");
         return a.Arguments();
     },
     2, nullptr},
    {"ListMissing",
     [](Assembly& a) {
         bench::RemoveTree(a.Path(L"lists\\5802-DeleteFile.txt"));
         return a.Arguments();
     },
     2, nullptr},
    {"NoSetupExe",
     [](Assembly& a) {
         bench::RemoveTree(a.Path(L"installer\\Setup.exe"));
         return a.Arguments();
     },
     2, nullptr},
    {"InstallerFolderWithAnUpgradeFolder",
     [](Assembly& a) {
         a.Write(L"installer\\Upgrade\\x.txt", "x\r\n");
         return a.Arguments();
     },
     2, nullptr},
    {"GuidWithABlank", [](Assembly& a) { return a.Arguments(L"\"{6E1A4C2B 93F7}\""); }, 2, nullptr},
    {"OutInsideTheInstallersFolder",
     [](Assembly& a) {
         return L"assemble --installer " + Quote(a.Path(L"installer")) + L" --guid " + kGuid + L" --lists " +
                Quote(a.Path(L"lists")) + L" --out " + Quote(a.Path(L"installer\\medium"));
     },
     2, nullptr},
    {"ArgumentMissing", [](Assembly& a) { return L"assemble --installer " + Quote(a.Path(L"installer")); }, 2, nullptr},
    {"UnknownArgument", [](Assembly& a) { return a.Arguments() + L" --unknown"; }, 2, nullptr},
    // Laid out, and the check fails it: the key's prefix pasted with the GUID.
    {"GuidWithTheKeysPrefix", [](Assembly& a) { return a.Arguments(L"InstallShield_" + std::wstring(kGuid)); }, 1,
     "settings-guid-prefix"},
    {"UpgradingTheSameVersion", [](Assembly& a) { return a.Arguments() + L" --upgrades 1.0.13"; }, 1, "upgrades"},
};

class AssembleRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(AssembleRefuses, WithItsExitStatus) {
    const Refusal& r = GetParam();
    Assembly a;
    const std::wstring arguments = r.arrange(a);
    const bool outExisted = bench::PathExists(a.Path(L"medium"));
    CheckRun run = Check(arguments, a.Checker());
    EXPECT_EQ(r.exitCode, run.exitCode) << run.report;
    if (r.finding) {
        EXPECT_TRUE(Names(run.report, "error", r.finding)) << run.report;
    } else {
        // Refused before anything was written.
        EXPECT_FALSE(bench::PathExists(a.Path(L"medium\\UpgradeMOXI.exe"))) << run.report;
        EXPECT_FALSE(bench::PathExists(a.Path(L"installer\\medium\\UpgradeMOXI.exe"))) << run.report;
        if (!outExisted) { EXPECT_FALSE(bench::PathExists(a.Path(L"medium"))); }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AssembleRefuses, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

// The programs and the template come from the release the checker lies in:
// one outside a release refuses.
TEST(Assemble, RefusesOutsideARelease) {
    Assembly a;
    CheckRun run = Check(a.Arguments());
    EXPECT_EQ(2u, run.exitCode) << run.report;
    EXPECT_FALSE(bench::PathExists(a.Path(L"medium")));
}

}  // namespace
}  // namespace checker
