// The helper's routines hand back the Windows error of the call that
// failed beside their own code, for whoever records the outcome: in the
// test process, each with a failure the system reports.
#include "helper.h"
#include "helper_support.h"

#include <gtest/gtest.h>

namespace helper_tests {
namespace {

TEST(HelperResults, CarryTheWindowsErrorOfTheFailingCall) {
    RunOnceValueGuard guard;
    {
        // The loader's verdict on a file that is no library.
        bench::Medium medium(bench::ScratchFolder() + L"\\library");
        FillMedium(medium, L"not_a_library.dll");
        RemovalLibrary library;
        const Result result = PrepareUnInstMOXIFiles(medium.root().c_str(), &library);
        EXPECT_EQ(result.code, kErrRemovalLibraryNotLoaded);
        EXPECT_EQ(result.windowsError, static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
        EXPECT_FALSE(library.module.valid());
    }
    {
        // The registry's status when the RunOnce key is not there.
        bench::Medium medium(bench::ScratchFolder() + L"\\key");
        FillMedium(medium);
        RunOnceKeyAway away;
        ASSERT_TRUE(away.away());
        PreparedRegistration registration;
        const Result result = PrepareRegistRunOnce(medium.root().c_str(), 1, &registration);
        EXPECT_EQ(result.code, kErrRunOnceKeyNotOpened);
        EXPECT_EQ(result.windowsError, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
    {
        // The registry's status of a value that cannot be written: a key
        // opened only to read.
        bench::Medium medium(bench::ScratchFolder() + L"\\value");
        FillMedium(medium);
        PreparedRegistration registration;
        ASSERT_EQ(ERROR_SUCCESS, registration.key.Open(HKEY_LOCAL_MACHINE, kRunOnceKey, KEY_QUERY_VALUE));
        const Result result = RegistRunOnce(registration, medium.root().c_str());
        EXPECT_EQ(result.code, kErrRunOnceNotWritten);
        EXPECT_EQ(result.windowsError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_FALSE(ReadRunOnceValue().present);
    }
    {
        // The file system's answer for a file another program holds open
        // without sharing it, while the copy reads it.
        bench::Medium medium(bench::ScratchFolder() + L"\\held");
        FillMedium(medium);
        const std::wstring held = medium.Path(L"payload.bin");
        bench::WriteFileBytes(held, "payload");
        HANDLE holder = CreateFileW(held.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        SetupCopy copy;
        const Result result = MakeSetupCopy(medium.root().c_str(), SystemRandom, &copy);
        CloseHandle(holder);
        EXPECT_EQ(result.code, kErrSetupCopyNotCopied);
        EXPECT_EQ(result.windowsError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_STREQ(copy.folder(), L"");
    }
}

}  // namespace
}  // namespace helper_tests
