// MediumCheck.exe assemble in a release laid out as release.sh lays it out
// (the built programs, the repository's template): the medium it makes from
// an installer folder, a GUID and four lists, and what it refuses.
#include "checker_support.h"

#include <gtest/gtest.h>
#include <winioctl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
    // A Unix link at `relative` to `target` (relative too), there while the
    // assembly is; a hard link; a junction, where the system makes one.
    void Link(const wchar_t* relative, const wchar_t* target) {
        links_.emplace_back(new bench::ScopedUnixLink(Parents(relative), Path(target)));
        EXPECT_TRUE(links_.back()->made());
    }
    void HardLink(const wchar_t* relative, const wchar_t* target) {
        EXPECT_TRUE(CreateHardLinkW(Parents(relative).c_str(), Path(target).c_str(), NULL)) << GetLastError();
    }
    bool Junction(const wchar_t* relative, const wchar_t* target) {
        const std::wstring at = Parents(relative);
        if (!CreateDirectoryW(at.c_str(), NULL)) return false;
        HANDLE folder = CreateFileW(at.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL);
        if (folder == INVALID_HANDLE_VALUE) return false;
        // A mount point's reparse data: the substitute name "\??\<target>"
        // and the print name, each with its terminator.
        const std::wstring substitute = L"\\??\\" + Path(target), print = Path(target);
        const WORD substituteBytes = static_cast<WORD>(2 * substitute.size()),
                   printBytes = static_cast<WORD>(2 * print.size());
        std::vector<BYTE> data(static_cast<size_t>(8 + 8 + substituteBytes + 2 + printBytes + 2), 0);
        const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
        const WORD length = static_cast<WORD>(data.size() - 8), printAt = static_cast<WORD>(substituteBytes + 2);
        memcpy(&data[0], &tag, 4);
        memcpy(&data[4], &length, 2);
        memcpy(&data[10], &substituteBytes, 2);
        memcpy(&data[12], &printAt, 2);
        memcpy(&data[14], &printBytes, 2);
        memcpy(&data[16], substitute.data(), substituteBytes);
        memcpy(&data[16 + printAt], print.data(), printBytes);
        DWORD returned = 0;
        const bool made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()),
                                          NULL, 0, &returned, NULL);
        CloseHandle(folder);
        if (!made) RemoveDirectoryW(at.c_str());
        return made;
    }

    // Every file below `relative` with its bytes, and every folder (as "<name>\").
    std::map<std::wstring, std::string> Contents(const wchar_t* relative) const {
        std::map<std::wstring, std::string> contents;
        std::vector<std::wstring> pending = {L""};
        while (!pending.empty()) {
            const std::wstring inner = pending.back();
            pending.pop_back();
            WIN32_FIND_DATAW found;
            const std::wstring folder = Path(relative) + (inner.empty() ? L"" : L"\\" + inner);
            HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
            if (search == INVALID_HANDLE_VALUE) continue;
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring entry = inner.empty() ? name : inner + L"\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    contents[entry + L"\\"] = "";
                    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) pending.push_back(entry);
                } else {
                    contents[entry] = bench::ReadFileBytes(folder + L"\\" + name);
                }
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        return contents;
    }

private:
    // The path, with the folders above it made.
    std::wstring Parents(const wchar_t* relative) const {
        const std::wstring to = Path(relative);
        for (size_t at = to.find(L'\\', root_.path().size() + 1); at != std::wstring::npos; at = to.find(L'\\', at + 1))
            CreateDirectoryW(to.substr(0, at).c_str(), NULL);
        return to;
    }
    bench::ScopedFolder root_;
    std::vector<std::unique_ptr<bench::ScopedUnixLink>> links_;  // removed before the folder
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
    // Laid out, and the check fails it: the launcher would find no record.
    {"GuidWithoutBraces", [](Assembly& a) { return a.Arguments(L"6E1A4C2B-93F7-4D58-B0A2-7C5E19D3F486"); }, 1,
     "settings-guid-form"},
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

// ---------------------------------------------------------------- links

// What a link in --out or in --installer would reach: a file and a folder
// of the author's, outside the release, the installer's folder and --out.
void AddElsewhere(Assembly& a) {
    a.Write(L"elsewhere\\victim.exe", "the author's own program\r\n");
    a.Write(L"elsewhere\\folder\\kept.txt", "the author's own file\r\n");
}

// An earlier medium in --out, to be written over with --force.
std::wstring EarlierMedium(Assembly& a) {
    a.Write(L"medium\\notes.txt", "mine\r\n");
    return a.Arguments() + L" --force";
}

std::wstring ArgumentsWithOut(Assembly& a, const std::wstring& out) {
    return L"assemble --installer " + Quote(a.Path(L"installer")) + L" --guid " + kGuid + L" --lists " +
           Quote(a.Path(L"lists")) + L" --out " + Quote(out);
}

struct LinkCase {
    const char* name;
    // Answers the arguments; empty: the system makes no such link here.
    std::function<std::wstring(Assembly&)> arrange;
    DWORD exitCode;
    const wchar_t* leftOut;  // for exit code 0: the entry of --installer not on the medium
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

const LinkCase kLinkCases[] = {
    {"OutHoldsAFolderLinkNamedUpgrade",
     [](Assembly& a) {
         a.Link(L"medium\\Upgrade", L"elsewhere\\folder");
         return EarlierMedium(a);
     },
     2, nullptr},
    {"OutHoldsAFileLinkNamedLikeTheLauncher",
     [](Assembly& a) {
         a.Link(L"medium\\UpgradeMOXI.exe", L"elsewhere\\victim.exe");
         return EarlierMedium(a);
     },
     2, nullptr},
    {"OutHoldsAHardLinkNamedLikeTheLauncher",
     [](Assembly& a) {
         a.HardLink(L"medium\\UpgradeMOXI.exe", L"elsewhere\\victim.exe");
         return EarlierMedium(a);
     },
     2, nullptr},
    {"OutHoldsALinkDeepInside",
     [](Assembly& a) {
         a.Write(L"medium\\Data\\old.cab", "old\r\n");
         a.Link(L"medium\\Data\\product.cab", L"elsewhere\\victim.exe");
         return EarlierMedium(a);
     },
     2, nullptr},
    {"OutHoldsAJunctionNamedUpgrade",
     [](Assembly& a) {
         return a.Junction(L"medium\\Upgrade", L"elsewhere\\folder") ? EarlierMedium(a) : std::wstring();
     },
     2, nullptr},
    // The release's folder and everything beside it as --out; the installer's folder elsewhere.
    {"OutHoldsTheRelease",
     [](Assembly& a) {
         const std::wstring product = bench::ScratchFolder() + L"\\product";
         CreateDirectoryW(product.c_str(), NULL);
         bench::CopyFileTo(a.Path(L"installer\\Setup.exe"), product + L"\\Setup.exe");
         return L"assemble --installer " + Quote(product) + L" --guid " + kGuid + L" --lists " +
                Quote(a.Path(L"lists")) + L" --out " + Quote(bench::ScratchFolder() + L"\\work") + L" --force";
     },
     2, nullptr},
    {"OutIsALinkToTheRelease",
     [](Assembly& a) {
         a.Link(L"medium", L"release");
         return ArgumentsWithOut(a, a.Path(L"medium")) + L" --force";
     },
     2, nullptr},
    {"OutIsALinkToTheInstallersFolder",
     [](Assembly& a) {
         a.Link(L"medium", L"installer");
         return ArgumentsWithOut(a, a.Path(L"medium")) + L" --force";
     },
     2, nullptr},
    {"InstallerHoldsAFileLink",
     [](Assembly& a) {
         a.Link(L"installer\\Data\\linked.cab", L"elsewhere\\victim.exe");
         return a.Arguments();
     },
     0, L"Data\\linked.cab"},
    {"InstallerHoldsAHardLink",
     [](Assembly& a) {
         a.HardLink(L"installer\\Data\\hard.cab", L"elsewhere\\victim.exe");
         return a.Arguments();
     },
     0, L"Data\\hard.cab"},
    {"InstallerHoldsAFolderLink",
     [](Assembly& a) {
         a.Link(L"installer\\Extra", L"elsewhere\\folder");
         return a.Arguments();
     },
     0, L"Extra"},
};

class AssembleLinks : public testing::TestWithParam<LinkCase> {};

// Nothing is written outside --out, and nothing through a link: a link in
// --out refuses the run before anything is written, one in --installer is
// left out and named.
TEST_P(AssembleLinks, WritesNothingOutsideOut) {
    const LinkCase& c = GetParam();
    Assembly a;
    AddElsewhere(a);
    const std::wstring arguments = c.arrange(a);
    if (arguments.empty()) GTEST_SKIP() << "this system makes no such link (Wine 8 makes no junction)";
    const auto elsewhere = a.Contents(L"elsewhere"), release = a.Contents(L"release"),
               installer = a.Contents(L"installer"), medium = a.Contents(L"medium");

    const CheckRun run = Check(arguments, a.Checker());

    EXPECT_EQ(c.exitCode, run.exitCode) << run.report;
    EXPECT_EQ(elsewhere, a.Contents(L"elsewhere"));
    EXPECT_EQ(release, a.Contents(L"release"));
    EXPECT_EQ(installer, a.Contents(L"installer"));
    EXPECT_FALSE(bench::PathExists(a.Path(L"UpgradeMOXI.exe")));
    if (c.exitCode == 2) {
        EXPECT_EQ(medium, a.Contents(L"medium")) << "refused, yet written";
        return;
    }
    EXPECT_TRUE(bench::PathExists(a.Path(L"medium\\Setup.exe")));
    EXPECT_FALSE(bench::PathExists(a.Path((L"medium\\" + std::wstring(c.leftOut)).c_str())));
    EXPECT_NE(std::string::npos, run.report.find("left out of --installer: " + bench::Utf8(c.leftOut))) << run.report;
}

INSTANTIATE_TEST_SUITE_P(Table, AssembleLinks, testing::ValuesIn(kLinkCases),
                         [](const testing::TestParamInfo<LinkCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

}  // namespace
}  // namespace checker
