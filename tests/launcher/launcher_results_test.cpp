// The launcher's routines hand back the Windows error of the call that
// failed beside their own code, and show nothing themselves: in the test
// process, each with a failure the system reports.
#include "launcher.h"

#include <gtest/gtest.h>

#include "bench.h"
#include "medium.h"

namespace {

const wchar_t kGuid[] = L"{5A1B2C3D-0000-4000-8000-00000000C0DE}";

TEST(LauncherResults, CarryTheWindowsErrorOfTheFailingCall) {
    bench::InProcessBoxes boxes({bench::Answer::Ok});
    {
        // Setup.exe held open for writing by another program.
        bench::Medium medium(bench::ScratchFolder() + L"\\held");
        medium.AddInstaller(L"1.0.13");
        HANDLE writer = CreateFileW(medium.Path(L"Setup.exe").c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL,
                                    OPEN_EXISTING, 0, NULL);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        wchar_t version[kVersionCapacity] = {};
        const Result result = GetSetupVersion(medium.root().c_str(), version);
        CloseHandle(writer);
        EXPECT_EQ(result.code, kErrVersionInfoUnread);
        EXPECT_EQ(result.windowsError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    {
        // A DisplayVersion longer than its buffer: the registry says so.
        bench::ScopedKey key(
            HKEY_LOCAL_MACHINE,
            std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\InstallShield_") + kGuid);
        key.SetString(L"DisplayVersion", L"1.0.11 and a tail that is far too long for it");
        wchar_t installed[kVersionCapacity] = {};
        const Result result = GetInstalledVersion(kGuid, installed);
        EXPECT_EQ(result.code, kErrDisplayVersionUnread);
        EXPECT_EQ(result.windowsError, static_cast<DWORD>(ERROR_MORE_DATA));
    }
    {
        // No settings file: the profile reader's last error.
        const std::wstring folder = bench::ScratchFolder() + L"\\empty";
        CreateDirectoryW(folder.c_str(), NULL);
        CreateDirectoryW((folder + L"\\Upgrade").c_str(), NULL);
        wchar_t guid[kGuidCapacity] = {};
        const Result result = GetProductGUID(folder.c_str(), guid);
        EXPECT_EQ(result.code, kErrProductGuidMissing);
        EXPECT_EQ(result.windowsError, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
    EXPECT_TRUE(boxes.Finish().empty()) << "a routine showed a box itself";
}

}  // namespace
