// The whole upgrade on a family B machine with 1.0.11 installed, from the
// sample medium: the launcher stages the removal library and starts the
// sample batch file, which runs the helper; the machine's next logon runs
// the installer it registered, from the helper's copy; a second launcher run
// then has nothing to do. Also when the medium is gone before that logon,
// or its Setup.exe has been replaced by another program.
#include "medium.h"
#include "path_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace upgrade_path {
namespace {

const wchar_t kRunOnceKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const wchar_t kUninstallPrefix[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\InstallShield_";
const wchar_t kFamilyBDevice[] = L"SYSTEM\\CurrentControlSet\\Enum\\ACPI\\KRV3317";

// Values waiting in a RunOnce key; a logon would run them all.
DWORD WaitingCommands(HKEY root, REGSAM view) {
    HKEY key;
    DWORD values = 0;
    if (RegOpenKeyExW(root, kRunOnceKey, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return 0;
    RegQueryInfoKeyW(key, NULL, NULL, NULL, NULL, NULL, NULL, &values, NULL, NULL, NULL, NULL);
    RegCloseKey(key);
    return values;
}

std::wstring MakerFolder() { return bench::ProgramFiles() + L"\\KORVELL"; }

// Parts joined with one backslash, whatever the first ends in.
std::wstring Join(const std::wstring& folder, const std::wstring& name) { return folder + L"\\" + name; }
std::wstring Quote(const std::wstring& text) { return L"\"" + text + L"\""; }

// The extended-length form is taken literally by the system, so there the
// launcher joins without doubling the separator of a drive root.
std::wstring ExtendedJoin(const std::wstring& folder, const std::wstring& name) {
    return L"\\\\?\\" + (folder.back() == L'\\' ? folder + name : Join(folder, name));
}

std::wstring TempFolder() {
    wchar_t path[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, path);
    return path;
}

std::wstring ProductVersionOf(const std::wstring& file) {
    DWORD unused = 0, size = GetFileVersionInfoSizeW(file.c_str(), &unused);
    std::vector<char> block(size);
    void* value = NULL;
    UINT length = 0;
    if (!size || !GetFileVersionInfoW(file.c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return std::wstring();
    const WORD* translation = static_cast<const WORD*>(value);
    wchar_t sub[64];
    swprintf(sub, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", translation[0], translation[1]);
    if (!VerQueryValueW(block.data(), sub, &value, &length) || !value) return std::wstring();
    return static_cast<const wchar_t*>(value);
}

// The component folders of an old installation, each with the files its
// delete lists name and a file of its own that no list names.
class OldComponents {
public:
    OldComponents() {
        std::vector<std::wstring> zrl = SampleListNames(L"ZRL-DeleteFile.txt"),
                                  common = SampleListNames(L"none-Exception File.txt"),
                                  familyB = SampleListNames(L"3317-DeleteFile.txt"),
                                  familyA = SampleListNames(L"5802-DeleteFile.txt");
        for (const wchar_t* component : {L"Snapdeck", L"Glidepane", L"QMX", L"Watt Warden", L"Sysmedic"})
            Add(component, common, {});
        std::vector<std::wstring> toolcase = zrl;
        toolcase.insert(toolcase.end(), familyB.begin(), familyB.end());
        Add(L"Toolcase", toolcase, familyA);  // the family A list is not this machine's
    }
    std::vector<std::wstring> gone, kept;

private:
    void Add(const wchar_t* component, const std::vector<std::wstring>& listed,
             const std::vector<std::wstring>& notForThisMachine) {
        std::wstring folder = Join(MakerFolder(), component);
        CreateDirectoryW(folder.c_str(), NULL);
        for (const std::wstring& name : listed) Make(Join(folder, name), gone);
        for (const std::wstring& name : notForThisMachine) Make(Join(folder, name), kept);
        Make(Join(folder, std::wstring(component) + L".exe"), kept);
    }
    static void Make(const std::wstring& path, std::vector<std::wstring>& into) {
        if (std::find(into.begin(), into.end(), path) != into.end()) return;
        bench::WriteFileBytes(path, "old component file\r\n");
        into.push_back(path);
    }
};

// What happens to the medium between the helper's run and the next logon.
enum class Meanwhile { kNothing, kMediumDeleted, kSetupReplaced };

struct PathCase {
    const char* name;
    const wchar_t* launcherSwitch;
    const wchar_t* folder;   // null: the root of a drive of its own
    const char* lang = "";   // the machine's language; empty: the bench's English
    UINT codePage = CP_ACP;  // of that language, for the traces
    Meanwhile meanwhile = Meanwhile::kNothing;
};

const PathCase kPathCases[] = {
    {"Silent", L"/S", L"medium"},
    {"SilentDebugWithSpaces", L"/SD", L"upgrade medium"},
    {"SilentDebugFromDriveRoot", L"/SD", nullptr},
    // A medium a user in Japan downloaded: every name in Japanese, one of
    // them with U+30BD, whose second byte in code page 932 is a backslash.
    {"SilentDebugJapaneseFolder", L"/SD", L"\u30c0\u30a6\u30f3\u30ed\u30fc\u30c9\\\u7530\u4e2d \u30bd\u30d5\u30c8",
     "ja_JP.UTF-8", 932},
    // A stick pulled, a download folder cleaned up: the copy still runs.
    {"SilentMediumGoneBeforeTheLogon", L"/S", L"medium", "", CP_ACP, Meanwhile::kMediumDeleted},
    // Anyone who can write to the medium put another program there: it does
    // not run as administrator at the logon; the copy's installer does.
    {"SilentSetupReplacedBeforeTheLogon", L"/S", L"medium", "", CP_ACP, Meanwhile::kSetupReplaced},
};

// The path in named steps, each a member; what one step leaves for the
// next is a member too. The guards go with the test, in the reverse order
// of their making, as locals of one function would.
class UpgradePath : public ::testing::TestWithParam<PathCase> {
protected:
    void CheckTheMachineIsClean();
    void MakeTheOldInstallation();
    void LayOutTheSampleMedium();
    void UpgradeFromTheLauncher();
    void CheckTheRemoval();
    void CheckTheRegisteredCopy();
    void CheckTheTraces();
    void ChangeTheMediumMeanwhile();
    void LogOn();
    void RunTheLauncherAgain();

    // The bytes a trace line of this case's machine holds for a text.
    std::string Trace(const std::wstring& text) const { return bench::TraceBytes(text, GetParam().codePage); }
    bool Debug() const { return std::wstring(GetParam().launcherSwitch) == L"/SD"; }

    // What the path changes, put back at the end.
    std::unique_ptr<bench::ValueGuard> runOnce_;
    std::unique_ptr<SetupCopyGuard> copies_;
    std::wstring helperTrace_;
    std::unique_ptr<FileGuard> traceGuard_;
    // The old installation.
    std::wstring guid_, uninstallKey_, package_;
    std::unique_ptr<bench::ScopedKey> device_, installed_;
    std::unique_ptr<bench::ScopedFolder> maker_;
    std::unique_ptr<OldComponents> components_;
    // The medium and what the steps find on the way.
    std::unique_ptr<bench::ScopedDrive> drive_;
    std::unique_ptr<bench::Medium> medium_;
    std::wstring launcher_, setupVersion_, setupFolder_, helperFolder_, launcherLog_;
    bench::RunOptions options_;
    std::string removalLog_;
    std::wstring copiedInstaller_;
    std::vector<std::string> launcherLines_;
};

void UpgradePath::CheckTheMachineIsClean() {
    guid_ = SampleGuid();
    ASSERT_FALSE(guid_.empty()) << "no product GUID in " << bench::Utf8(SampleFile(L"UpgradeMOXI.ini"));
    ASSERT_FALSE(bench::PathExists(MakerFolder())) << "the maker folder is left from elsewhere";
    // The logon below must run nothing but what the helper registers.
    ASSERT_EQ(0u, WaitingCommands(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY));
    ASSERT_EQ(0u, WaitingCommands(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY));
    ASSERT_EQ(0u, WaitingCommands(HKEY_CURRENT_USER, 0));
}

// A family B machine with 1.0.11 installed, its old component files and
// the guards of what the path changes.
void UpgradePath::MakeTheOldInstallation() {
    runOnce_.reset(new bench::ValueGuard(HKEY_LOCAL_MACHINE, kRunOnceKey, L"SetupMOXI"));
    copies_.reset(new SetupCopyGuard);
    helperTrace_ = TempFolder() + L"UpgradeAide.log";
    traceGuard_.reset(new FileGuard(helperTrace_));
    if (bench::PathExists(helperTrace_)) bench::RemoveTree(helperTrace_);

    device_.reset(new bench::ScopedKey(HKEY_LOCAL_MACHINE, kFamilyBDevice));
    uninstallKey_ = kUninstallPrefix + guid_;
    installed_.reset(new bench::ScopedKey(HKEY_LOCAL_MACHINE, uninstallKey_));
    installed_->SetString(L"DisplayVersion", L"1.0.11");
    maker_.reset(new bench::ScopedFolder(MakerFolder()));
    package_ = Join(MakerFolder(), L"KORVELLTessaline");
    CreateDirectoryW(package_.c_str(), NULL);
    components_.reset(new OldComponents);
}

void UpgradePath::LayOutTheSampleMedium() {
    const PathCase& c = GetParam();
    std::wstring root;
    if (c.folder) {
        root = Join(bench::ScratchFolder(), c.folder);
    } else {
        drive_.reset(new bench::ScopedDrive);
        ASSERT_TRUE(drive_->mapped());
        root = drive_->root();
    }
    medium_.reset(new bench::Medium(root));
    medium_->AddSampleMedium();
    launcher_ = medium_->Path(L"UpgradeMOXI.exe");
    setupVersion_ = ProductVersionOf(medium_->Path(L"Setup.exe"));
    ASSERT_FALSE(setupVersion_.empty());
    ASSERT_NE(L"1.0.11", setupVersion_);

    // The setup folder as the launcher finds it, and as the batch file
    // hands it on (a trailing backslash would escape the closing quote).
    setupFolder_ = medium_->root();
    helperFolder_ = setupFolder_.back() == L'\\' ? setupFolder_ + L"." : setupFolder_;
    launcherLog_ = medium_->Path(L"UpgradeMOXI.log");
}

// The launcher decides to upgrade and starts the batch file, which runs
// the helper; it registers the installer.
void UpgradePath::UpgradeFromTheLauncher() {
    options_.lang = GetParam().lang;
    bench::RunResult first = bench::Run(Quote(launcher_) + L" " + GetParam().launcherSwitch, options_);
    ASSERT_TRUE(first.started);
    EXPECT_FALSE(first.timedOut);
    EXPECT_EQ(0u, first.exitCode);
    EXPECT_TRUE(first.boxes.empty()) << bench::Utf8(first.boxes.empty() ? L"" : first.boxes[0].text);

    HelperWatch helper = WaitForHelper();
    for (const bench::Box& box : helper.boxes) ADD_FAILURE() << "the helper showed " << bench::Utf8(box.text);
    ASSERT_TRUE(helper.registered) << "the helper did not register the installer";
}

// The library staged, the listed files removed and logged, the others kept.
void UpgradePath::CheckTheRemoval() {
    const std::string library = bench::ReadFileBytes(medium_->Path(L"Upgrade\\Purgekit.dll"));
    EXPECT_FALSE(library.empty());
    EXPECT_EQ(library, bench::ReadFileBytes(Join(package_, L"Purgekit.dll"))) << "the library was not staged";
    for (const std::wstring& path : components_->gone) EXPECT_FALSE(bench::PathExists(path)) << bench::Utf8(path);
    for (const std::wstring& path : components_->kept) EXPECT_TRUE(bench::PathExists(path)) << bench::Utf8(path);
    removalLog_ = bench::ReadFileBytes(medium_->Path(L"Upgrade\\Purgekit.log"));
    std::vector<std::string> removed = bench::CrLfLines(removalLog_), expectedRemoved;
    for (const std::wstring& path : components_->gone) expectedRemoved.push_back("removed " + Trace(path));
    std::sort(removed.begin(), removed.end());
    std::sort(expectedRemoved.begin(), expectedRemoved.end());
    EXPECT_EQ(expectedRemoved, removed);
}

// The registered command runs the helper's copy of the setup folder.
void UpgradePath::CheckTheRegisteredCopy() {
    bench::RegistryValue value = bench::ReadValue(HKEY_LOCAL_MACHINE, kRunOnceKey, L"SetupMOXI");
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), value.type);
    const std::wstring registered(reinterpret_cast<const wchar_t*>(value.data.data()),
                                  value.data.size() / sizeof(wchar_t) - (value.data.empty() ? 0 : 1));
    const std::wstring copy = CopyRunBy(registered);
    ASSERT_FALSE(copy.empty()) << "the RunOnce value runs no setup copy: " << bench::Utf8(registered);
    copiedInstaller_ = Join(copy, L"Setup.exe");
    EXPECT_EQ(Utf16Bytes(Quote(copiedInstaller_) + L" /s"), value.data);
    for (const wchar_t* name : {L"Setup.exe", L"Setup.iss"})
        EXPECT_EQ(bench::ReadFileBytes(medium_->Path(name)), bench::ReadFileBytes(Join(copy, name)))
            << bench::Utf8(name);
    for (const wchar_t* name : {L"UpgradeMOXI.exe", L"UpgradeMOXI.log", L"Upgrade"})
        EXPECT_FALSE(bench::PathExists(Join(copy, name))) << bench::Utf8(name) << " was copied";
    EXPECT_TRUE(medium_->InstallerRecords().empty() && InstallerStarts(copiedInstaller_).empty())
        << "the installer ran before the next logon";
}

// With /SD the launcher's and the helper's trace lines; else no trace.
void UpgradePath::CheckTheTraces() {
    if (!Debug()) {
        EXPECT_FALSE(bench::PathExists(launcherLog_));
        EXPECT_FALSE(bench::PathExists(helperTrace_));
        return;
    }
    const std::string s = Trace(setupFolder_), g = Trace(guid_), v = Trace(setupVersion_);
    launcherLines_ = {
        "ISS File[" + Trace(Join(setupFolder_, L"Setup.iss")) + "]",
        "INI file[" + Trace(Join(setupFolder_, L"Upgrade")) + "\\UpgradeMOXI.ini]",
        "Product GUID[" + g + "]",
        "Exists MOXI Ver[1.0.11]",
        "Setup.exe[" + Trace(Join(setupFolder_, L"Setup.exe")) + "]",
        "Bundle MOXI Ver[" + v + "]",
        "UnInstall dll[" + Trace(ExtendedJoin(setupFolder_, L"Upgrade\\Purgekit.dll")) + "]",
        "Copy Target[" + Trace(ExtendedJoin(package_, L"Purgekit.dll")) + "]",
        "Batch Command[\"" + Trace(Join(setupFolder_, L"Upgrade")) + "\\UpgradeMOXI.bat\" \"" + s + "\" " + g + " /SD]",
    };
    EXPECT_EQ(launcherLines_, bench::CrLfLines(bench::ReadFileBytes(launcherLog_)));

    std::vector<std::string> helperLines;
    const std::string upgrade = Trace(Join(helperFolder_, L"Upgrade")) + "\\";
    for (const char* list :
         {"ZRL-DeleteFile.txt", "none-Exception File.txt", "3317-DeleteFile.txt", "none-Exception File.txt",
          "ZRL-DeleteFile.txt", "none-Exception File.txt", "none-Exception File.txt", "none-Exception File.txt",
          "none-Exception File.txt", "3317-DeleteFile.txt"})
        helperLines.push_back("SettingFile[" + upgrade + list + "]");
    const std::string installer = Trace(copiedInstaller_);
    helperLines.push_back("Setup File[" + installer + "]");
    helperLines.push_back("Setup Command[\"" + installer + "\" /s]");
    EXPECT_EQ(helperLines, bench::CrLfLines(bench::ReadFileBytes(helperTrace_)));
}

// What happens to the medium before the next logon.
void UpgradePath::ChangeTheMediumMeanwhile() {
    if (GetParam().meanwhile == Meanwhile::kMediumDeleted) { ASSERT_TRUE(RemoveWhenFree(medium_->root())); }
    if (GetParam().meanwhile == Meanwhile::kSetupReplaced) {
        bench::CopyFileTo(bench::FixturePath(L"installer.exe"), medium_->Path(L"Setup.exe"));  // records its starts
        ASSERT_NE(bench::ReadFileBytes(copiedInstaller_), bench::ReadFileBytes(medium_->Path(L"Setup.exe")));
    }
}

// The next logon: the machine's own processing of RunOnce runs the copy's
// installer, which records the medium's version.
void UpgradePath::LogOn() {
    bench::RunResult logon = bench::Run(L"wineboot.exe -r");
    ASSERT_TRUE(logon.started);
    EXPECT_FALSE(logon.timedOut);
    EXPECT_FALSE(bench::ReadValue(HKEY_LOCAL_MACHINE, kRunOnceKey, L"SetupMOXI").present)
        << "the logon left the RunOnce value";
    EXPECT_EQ(std::vector<std::wstring>{L"/s"}, InstallerStarts(copiedInstaller_));
    EXPECT_TRUE(medium_->InstallerRecords().empty()) << "the medium's Setup.exe ran at the logon";
    EXPECT_EQ(Utf16Bytes(setupVersion_), bench::ReadValue(HKEY_LOCAL_MACHINE, uninstallKey_, L"DisplayVersion").data)
        << "the installer did not record its version";
}

// The launcher again: nothing to do, nothing started, nothing removed.
void UpgradePath::RunTheLauncherAgain() {
    const std::string traceBefore = bench::ReadFileBytes(helperTrace_);
    WatchedRun second = RunWatchingChildren(Quote(launcher_) + L" " + GetParam().launcherSwitch, options_);
    ASSERT_TRUE(second.run.started);
    EXPECT_FALSE(second.run.timedOut);
    EXPECT_EQ(0u, second.run.exitCode);
    EXPECT_TRUE(second.run.boxes.empty()) << bench::Utf8(second.run.boxes.empty() ? L"" : second.run.boxes[0].text);
    for (const std::wstring& child : second.children) ADD_FAILURE() << "the second run started " << bench::Utf8(child);
    EXPECT_EQ(1u, InstallerStarts(copiedInstaller_).size());
    EXPECT_TRUE(medium_->InstallerRecords().empty());
    EXPECT_FALSE(bench::ReadValue(HKEY_LOCAL_MACHINE, kRunOnceKey, L"SetupMOXI").present);
    EXPECT_EQ(removalLog_, bench::ReadFileBytes(medium_->Path(L"Upgrade\\Purgekit.log")));
    EXPECT_EQ(traceBefore, bench::ReadFileBytes(helperTrace_));
    if (Debug()) {
        std::vector<std::string> expected = launcherLines_;
        std::vector<std::string> again(launcherLines_.begin(), launcherLines_.begin() + 6);
        again[3] = "Exists MOXI Ver[" + Trace(setupVersion_) + "]";
        expected.insert(expected.end(), again.begin(), again.end());
        EXPECT_EQ(expected, bench::CrLfLines(bench::ReadFileBytes(launcherLog_)));
    }
}

TEST_P(UpgradePath, FromLauncherToNextLogon) {
    ASSERT_NO_FATAL_FAILURE(CheckTheMachineIsClean());
    MakeTheOldInstallation();
    ASSERT_NO_FATAL_FAILURE(LayOutTheSampleMedium());
    ASSERT_NO_FATAL_FAILURE(UpgradeFromTheLauncher());
    CheckTheRemoval();
    ASSERT_NO_FATAL_FAILURE(CheckTheRegisteredCopy());
    CheckTheTraces();
    ASSERT_NO_FATAL_FAILURE(ChangeTheMediumMeanwhile());
    ASSERT_NO_FATAL_FAILURE(LogOn());
    if (GetParam().meanwhile != Meanwhile::kNothing) return;
    RunTheLauncherAgain();
}

INSTANTIATE_TEST_SUITE_P(Table, UpgradePath, ::testing::ValuesIn(kPathCases),
                         [](const ::testing::TestParamInfo<PathCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

}  // namespace
}  // namespace upgrade_path
