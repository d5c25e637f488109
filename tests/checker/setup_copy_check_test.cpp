// The checker on what the helper's setup copy takes: what it says is
// copied and left out at a drive root, a link it would refuse, paths beyond
// 260 characters, a copy too large for a system drive, sparse files.
#include "bench.h"
#include "medium.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

struct CopyCase {
    const char* name;
    const char* line;  // the start of the finding's line
    DWORD exitCode;
    std::function<std::shared_ptr<void>(bench::Medium&, const std::wstring& scratch)> change;
    const char* text = "";   // also in that line
    bool driveRoot = false;  // the medium at the root of a drive of its own
};

std::shared_ptr<void> UnixLink(const std::wstring& link, const std::wstring& target) {
    auto made = std::make_shared<bench::ScopedUnixLink>(link, target);
    EXPECT_TRUE(made->made());
    return made;
}

std::shared_ptr<void> Nothing(bench::Medium&, const std::wstring&) { return nullptr; }

// A sparse file: large, but nothing to write.
void SparseFile(const std::wstring& path, LONGLONG bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    LARGE_INTEGER size;
    size.QuadPart = bytes;
    EXPECT_TRUE(file != INVALID_HANDLE_VALUE && SetFilePointerEx(file, size, NULL, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
}

void HiddenSystemFolder(const std::wstring& path) {
    EXPECT_TRUE(CreateDirectoryW(path.c_str(), NULL));
    EXPECT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

const CopyCase kCopyCases[] = {
    // Setup.exe and Setup.iss; the launcher and Upgrade\ stay out.
    {"SampleMedium", "ok      setup-copy: the helper copies 2 files in 0 folders", 0, Nothing,
     "but UpgradeMOXI.exe, UpgradeMOXI.log and Upgrade\\"},
    {"PayloadBesideSetup", "ok      setup-copy: the helper copies 4 files in 2 folders", 0,
     [](bench::Medium& m, const std::wstring&) -> std::shared_ptr<void> {
         CreateDirectoryW(m.Path(L"Payload").c_str(), NULL);
         CreateDirectoryW(m.Path(L"Payload\\data").c_str(), NULL);
         bench::WriteFileBytes(m.Path(L"Payload\\data\\payload.bin"), std::string(3 * 1024 * 1024, 'p'));
         bench::WriteFileBytes(m.Path(L"Setup.ini"), "[Startup]\r\n");
         return nullptr;
     },
     "(3.0 MB)"},
    {"LinkToAFile", "error   setup-copy-link: Payload\\notes.txt: a link", 1,
     [](bench::Medium& m, const std::wstring& scratch) {
         CreateDirectoryW(m.Path(L"Payload").c_str(), NULL);
         bench::WriteFileBytes(scratch + L"\\notes.txt", "elsewhere\r\n");
         return UnixLink(m.Path(L"Payload\\notes.txt"), scratch + L"\\notes.txt");
     },
     "the helper shows 0x80810611 before anything is removed"},
    {"LinkToAFolder", "error   setup-copy-link: Payload: a link", 1,
     [](bench::Medium&, const std::wstring& scratch) {
         CreateDirectoryW((scratch + L"\\elsewhere").c_str(), NULL);
         return UnixLink(scratch + L"\\medium\\Payload", scratch + L"\\elsewhere");
     }},
    {"LargerThanASystemDriveSpares", "warning setup-copy-size: the copy takes 2048.0 MB", 0,
     [](bench::Medium& m, const std::wstring&) -> std::shared_ptr<void> {
         SparseFile(m.Path(L"data.cab"), 2LL << 30);
         return nullptr;
     },
     "0x80810511"},
    {"SparseFileWrittenWhole", "warning setup-copy-sparse: 1 sparse or compressed file (64.0 MB in all)", 0,
     [](bench::Medium& m, const std::wstring&) -> std::shared_ptr<void> {
         SparseFile(m.Path(L"data.cab"), 64LL << 20);
         return nullptr;
     },
     "the copy writes all of it on the PC's system drive"},
    {"PathsBeyond260Characters", "ok      setup-copy: the helper copies 3 files in 6 folders", 0,
     [](bench::Medium& m, const std::wstring&) -> std::shared_ptr<void> {
         std::wstring folder = L"\\\\?\\" + m.Path(L"Payload");
         CreateDirectoryW(folder.c_str(), NULL);
         for (wchar_t part = L'a'; part < L'f'; ++part)
             CreateDirectoryW((folder += L"\\" + std::wstring(60, part)).c_str(), NULL);
         bench::WriteFileBytes(folder.substr(4) + L"\\data.cab", "deep\r\n");
         return nullptr;
     }},
    // The volume's own folders, which the helper leaves out there.
    {"DriveRoot", "ok      setup-copy: the helper copies 2 files in 0 folders", 0,
     [](bench::Medium& m, const std::wstring&) -> std::shared_ptr<void> {
         HiddenSystemFolder(m.Path(L"System Volume Information"));
         HiddenSystemFolder(m.Path(L"$RECYCLE.BIN"));
         return nullptr;
     },
     "left out at this drive root, as the system keeps them there: ", true},
};

class SetupCopyCheck : public testing::TestWithParam<CopyCase> {};

TEST_P(SetupCopyCheck, SaysWhatTheCopyTakes) {
    const CopyCase& c = GetParam();
    const std::wstring scratch = bench::ScratchFolder();
    std::unique_ptr<bench::ScopedDrive> drive(c.driveRoot ? new bench::ScopedDrive : nullptr);
    if (drive) { ASSERT_TRUE(drive->mapped()); }
    bench::Medium medium(drive ? drive->root() : scratch + L"\\medium");
    medium.AddSampleMedium();
    std::shared_ptr<void> kept = c.change(medium, scratch);

    bench::RunOptions options;
    options.captureStdout = true;
    // A drive root as an author types it, "M:\": the checker reads it as M:\.
    bench::RunResult run =
        bench::Run(L"\"" + bench::CheckerExe() + L"\" \"" + medium.root() + L"\" --installed 1.0.5", options);
    kept.reset();

    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.stdoutBytes;
    const size_t at = run.stdoutBytes.find(std::string("\n") + c.line);
    ASSERT_NE(std::string::npos, at) << run.stdoutBytes;
    const std::string line = run.stdoutBytes.substr(at + 1, run.stdoutBytes.find('\n', at + 1) - at - 1);
    EXPECT_NE(std::string::npos, line.find(c.text)) << line;
    if (c.driveRoot) {
        for (const char* name : {"System Volume Information", "$RECYCLE.BIN"})
            EXPECT_NE(std::string::npos, line.find(name)) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupCopyCheck, testing::ValuesIn(kCopyCases),
                         [](const testing::TestParamInfo<CopyCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

}  // namespace
