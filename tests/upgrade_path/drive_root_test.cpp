// The whole upgrade from a medium at the root of a drive, as a stick or a
// disc is: the launcher at M:\ hands the batch file "M:\", the batch file
// runs the real helper, and the next logon runs the installer from the
// helper's copy. The volume's own folders lie at the root, and neither can
// be walked (on Windows only SYSTEM may open System Volume Information; here
// a file in it is held open without sharing, and $RECYCLE.BIN holds a link
// to a folder elsewhere): the copy leaves both out. The same from a drive
// that cannot be written, as a disc, and through a batch file that hands
// the folder on as it got it (%1).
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

std::wstring Quote(const std::wstring& text) { return L"\"" + text + L"\""; }

// The files and folders under `folder`, relative, folders ending in "\".
void Collect(const std::wstring& folder, const std::wstring& relative, std::vector<std::wstring>& names) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\" + relative + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        names.push_back(relative + name + (isFolder ? L"\\" : L""));
        if (isFolder) Collect(folder, relative + name + L"\\", names);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

std::string Names(const std::wstring& folder) {
    std::vector<std::wstring> names;
    Collect(folder, L"", names);
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::wstring& name : names) text += bench::Utf8(name) + "\n";
    return text;
}

// Makes the drive read-only while it lives, writable again when it goes.
class ReadOnlyDrive {
public:
    explicit ReadOnlyDrive(bench::ScopedDrive& drive) : drive_(drive), made_(drive.SetReadOnly(true)) {}
    ~ReadOnlyDrive() {
        if (made_) drive_.SetReadOnly(false);
    }
    ReadOnlyDrive(const ReadOnlyDrive&) = delete;
    ReadOnlyDrive& operator=(const ReadOnlyDrive&) = delete;
    bool made() const { return made_; }

private:
    bench::ScopedDrive& drive_;
    bool made_;
};

enum class Batch { kSample, kHandsOnItsArgument };

struct RootCase {
    const char* name;
    const wchar_t* launcherSwitch;
    Batch batch;
    bool readOnly;
};

const RootCase kRootCases[] = {
    {"Silent", L"/S", Batch::kSample, false},
    {"SilentDebug", L"/SD", Batch::kSample, false},
    {"SilentBatchHandingOnItsArgument", L"/S", Batch::kHandsOnItsArgument, false},
    {"SilentFromADisc", L"/S", Batch::kSample, true},
    {"SilentDebugFromADisc", L"/SD", Batch::kSample, true},
};

class UpgradeFromDriveRoot : public ::testing::TestWithParam<RootCase> {};

TEST_P(UpgradeFromDriveRoot, LeavesOutWhatTheSystemKeepsThere) {
    const RootCase& c = GetParam();
    const std::wstring guid = SampleGuid();
    ASSERT_FALSE(guid.empty());
    const std::wstring maker = bench::ProgramFiles() + L"\\KORVELL";
    ASSERT_FALSE(bench::PathExists(maker)) << "the maker folder is left from elsewhere";

    bench::ValueGuard runOnce(HKEY_LOCAL_MACHINE, kRunOnceKey, L"SetupMOXI");
    SetupCopyGuard copies;
    const std::wstring helperTrace = []() {
        wchar_t path[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, path);
        return std::wstring(path) + L"UpgradeAide.log";
    }();
    FileGuard traceGuard(helperTrace);

    // A family B machine with 1.0.11 installed and the old Toolcase files.
    bench::ScopedKey device(HKEY_LOCAL_MACHINE, kFamilyBDevice);
    const std::wstring uninstallKey = kUninstallPrefix + guid;
    bench::ScopedKey installed(HKEY_LOCAL_MACHINE, uninstallKey);
    installed.SetString(L"DisplayVersion", L"1.0.11");
    bench::ScopedFolder makerFolder(maker);
    CreateDirectoryW((maker + L"\\KORVELLTessaline").c_str(), NULL);
    const std::wstring toolcase = maker + L"\\Toolcase";
    CreateDirectoryW(toolcase.c_str(), NULL);
    std::vector<std::wstring> old = SampleListNames(L"ZRL-DeleteFile.txt");
    ASSERT_FALSE(old.empty());
    for (const std::wstring& name : old) bench::WriteFileBytes(toolcase + L"\\" + name, "old\r\n");

    // The medium at the root of its drive, with the volume's own folders.
    bench::ScopedDrive drive;
    ASSERT_TRUE(drive.mapped());
    bench::Medium medium(drive.root());
    medium.AddSampleMedium();
    if (c.batch == Batch::kHandsOnItsArgument)
        bench::WriteFileBytes(medium.Path(L"Upgrade\\UpgradeMOXI.bat"),
                              "@echo off\r\n\"%~dp0UpgradeAide.exe\" %1 %3\r\nexit /b %ERRORLEVEL%\r\n");
    const DWORD hiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const std::wstring volumeFolder = medium.Path(L"System Volume Information");
    const std::wstring recycled = medium.Path(L"$RECYCLE.BIN");
    ASSERT_TRUE(CreateDirectoryW(volumeFolder.c_str(), NULL) && SetFileAttributesW(volumeFolder.c_str(), hiddenSystem));
    bench::WriteFileBytes(volumeFolder + L"\\tracking.log", "the volume's\r\n");
    ASSERT_TRUE(CreateDirectoryW(recycled.c_str(), NULL) && SetFileAttributesW(recycled.c_str(), hiddenSystem));
    const std::wstring elsewhere = bench::ScratchFolder() + L"\\elsewhere";
    CreateDirectoryW(elsewhere.c_str(), NULL);
    bench::WriteFileBytes(elsewhere + L"\\kept.txt", "another user's\r\n");
    bench::ScopedUnixLink link(recycled + L"\\S-1-5-21-1-2-3-1001", elsewhere);
    ASSERT_TRUE(link.made());
    if (c.readOnly) {
        // What a disc shows of its files.
        for (const wchar_t* name : {L"Setup.exe", L"Setup.iss", L"UpgradeMOXI.exe"})
            SetFileAttributesW(medium.Path(name).c_str(), FILE_ATTRIBUTE_READONLY);
    }
    std::unique_ptr<ReadOnlyDrive> disc(c.readOnly ? new ReadOnlyDrive(drive) : nullptr);
    if (disc && !disc->made()) GTEST_SKIP() << "no read-only mount here (/bin/mount needs the privilege)";
    HANDLE held =
        CreateFileW((volumeFolder + L"\\tracking.log").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    std::shared_ptr<void> release(held, [](void* h) { CloseHandle(h); });

    // ---- the launcher, the batch file, the helper
    bench::RunResult launcher = bench::Run(Quote(medium.Path(L"UpgradeMOXI.exe")) + L" " + c.launcherSwitch);
    ASSERT_TRUE(launcher.started);
    EXPECT_EQ(0u, launcher.exitCode);
    EXPECT_TRUE(launcher.boxes.empty()) << bench::Utf8(launcher.boxes.empty() ? L"" : launcher.boxes[0].text);
    HelperWatch helper = WaitForHelper();
    for (const bench::Box& box : helper.boxes) ADD_FAILURE() << "the helper showed " << bench::Utf8(box.text);
    ASSERT_TRUE(helper.registered) << "the helper did not register the installer";
    release.reset();

    for (const std::wstring& name : old)
        EXPECT_FALSE(bench::PathExists(toolcase + L"\\" + name)) << bench::Utf8(name) << " was not removed";
    const bench::RegistryValue value = bench::ReadValue(HKEY_LOCAL_MACHINE, kRunOnceKey, L"SetupMOXI");
    const std::wstring registered(reinterpret_cast<const wchar_t*>(value.data.data()),
                                  value.data.size() / sizeof(wchar_t) - (value.data.empty() ? 0 : 1));
    const std::wstring copy = CopyRunBy(registered);
    ASSERT_FALSE(copy.empty()) << "the RunOnce value runs no setup copy: " << bench::Utf8(registered);
    EXPECT_EQ("Setup.exe\nSetup.iss\n", Names(copy));
    EXPECT_EQ(bench::ReadFileBytes(medium.Path(L"Setup.exe")), bench::ReadFileBytes(copy + L"\\Setup.exe"));
    // The launcher's log lies beside it, where a disc has no room for it.
    const bool debug = std::wstring(c.launcherSwitch) == L"/SD";
    EXPECT_EQ(debug && !c.readOnly, bench::PathExists(medium.Path(L"UpgradeMOXI.log")));
    EXPECT_EQ(debug, bench::PathExists(helperTrace));

    // ---- the next logon
    bench::RunResult logon = bench::Run(L"wineboot.exe -r");
    ASSERT_TRUE(logon.started);
    EXPECT_FALSE(logon.timedOut);
    EXPECT_FALSE(bench::ReadValue(HKEY_LOCAL_MACHINE, kRunOnceKey, L"SetupMOXI").present)
        << "the logon left the RunOnce value";
    EXPECT_EQ(std::vector<std::wstring>{L"/s"}, InstallerStarts(copy + L"\\Setup.exe"));
    EXPECT_NE(Utf16Bytes(L"1.0.11"), bench::ReadValue(HKEY_LOCAL_MACHINE, uninstallKey, L"DisplayVersion").data)
        << "the installer did not record its version";
    EXPECT_EQ("another user's\r\n", bench::ReadFileBytes(elsewhere + L"\\kept.txt"));
}

INSTANTIATE_TEST_SUITE_P(Table, UpgradeFromDriveRoot, ::testing::ValuesIn(kRootCases),
                         [](const ::testing::TestParamInfo<RootCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

}  // namespace
}  // namespace upgrade_path
