// The launcher's trace: its log beside the program file, in-process and
// from the program itself, and the bytes of a line.
#include "bench.h"
#include "debug_trace.h"
#include "error_box.h"
#include "launcher.h"
#include "medium.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using bench::Answer;
using bench::Box;

// gbDebug belongs to the program; every test here leaves it off.
class Trace : public testing::Test {
protected:
    void TearDown() override { gbDebug = 0; }
};

// ---------------------------------------------------------------- in-process

// The launcher log of this test program, found by the documented rule.
std::wstring OwnLog() {
    wchar_t own[MAX_PATH];
    GetModuleFileNameW(NULL, own, MAX_PATH);
    std::wstring path = own;
    return path.substr(0, path.rfind(L'.')) + L".log";
}

class OwnLogTrace : public Trace {
protected:
    void SetUp() override { bench::RemoveTree(OwnLog()); }
    void TearDown() override {
        bench::RemoveTree(OwnLog());
        Trace::TearDown();
    }
};

TEST_F(OwnLogTrace, WritesEachCharacterAsOneByteAndLineBreaksAsCrLf) {
    gbDebug = 1;
    // U+0001..U+00FF as the byte of the same value, anything above as '?';
    // a "%" in an argument is text.
    EXPECT_EQ(12, DebugLog(L"a\u00e9\u4e2d\x01\u00ff|%s|\n", L"x\u0100%s"));
    EXPECT_EQ(8, DebugLog(L"[%s]\n", L"100%d"));
    EXPECT_EQ(std::string("a\xE9?\x01\xFF|x?%s|\r\n[100%d]\r\n"), bench::ReadFileBytes(OwnLog()));
}

TEST_F(OwnLogTrace, WritesNothingAtAllWithDebugModeOff) {
    gbDebug = 0;
    EXPECT_EQ(0, DebugLog(L"line %s\n", L"x"));
    EXPECT_FALSE(bench::PathExists(OwnLog()));
}

TEST_F(OwnLogTrace, TheErrorTextIsInTheLogBeforeTheBoxIsShown) {
    gbDebug = 1;
    std::thread shows([] { launcher::ErrCodeBox(kErrInstallerMissing); });
    HWND box = NULL;
    for (int i = 0; i < 400 && !box; ++i) {
        box = FindWindowW(L"#32770", L"KORVELL Tessaline");
        if (!box) Sleep(25);
    }
    std::string whileShown = bench::ReadFileBytes(OwnLog());
    std::vector<Box> boxes;
    {
        bench::InProcessBoxes robot;
        shows.join();
        boxes = robot.Finish();
    }
    EXPECT_TRUE(box);
    EXPECT_EQ("Upgrade error. [0x804e010b]\r\n", whileShown);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Upgrade error. [0x804e010b]", boxes[0].text);
}

// ---------------------------------------------------------------- whole programs

// The box every run below ends with: "/S" or "/SD" without Setup.iss.
void ExpectNoIssBox(const bench::RunResult& run) {
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(0u, run.exitCode);
    ASSERT_EQ(1u, run.boxes.size());
    EXPECT_EQ(L"No ISS file found.", run.boxes[0].text);
    EXPECT_EQ(L"KORVELL Tessaline", run.boxes[0].caption);
}

bench::RunResult RunLauncher(const std::wstring& program, const wchar_t* arguments) {
    bench::RunOptions options;
    options.answers = {Answer::Ok};
    return bench::Run(L"\"" + program + L"\" " + arguments, options);
}

struct DebugModeCase {
    const wchar_t* arguments;
    bool logged;
};

class LauncherLogMode : public testing::TestWithParam<DebugModeCase> {};

TEST_P(LauncherLogMode, ExistsOnlyInDebugMode) {
    std::wstring folder = bench::ScratchFolder();
    bench::CopyFileTo(bench::LauncherExe(), folder + L"\\X.exe");
    bench::RunResult run = RunLauncher(folder + L"\\X.exe", GetParam().arguments);
    ExpectNoIssBox(run);
    if (GetParam().logged)
        EXPECT_EQ("ISS File[" + bench::Utf8(folder) + "\\Setup.iss]\r\n", bench::ReadFileBytes(folder + L"\\X.log"));
    else
        EXPECT_FALSE(bench::PathExists(folder + L"\\X.log"));
}

INSTANTIATE_TEST_SUITE_P(Common, LauncherLogMode,
                         testing::Values(DebugModeCase{L"/S", false}, DebugModeCase{L"/SD", true}));

struct LogNameCase {
    const wchar_t* program;  // relative to the scratch folder
    const wchar_t* log;
};

class LauncherLogName : public testing::TestWithParam<LogNameCase> {};

TEST_P(LauncherLogName, DropsTheExtensionOfTheFileNameOnly) {
    std::wstring folder = bench::ScratchFolder();
    std::wstring program = folder + L"\\" + GetParam().program;
    bench::ScopedFolder beside(program.substr(0, program.rfind(L'\\')));
    bench::CopyFileTo(bench::LauncherExe(), program);
    ExpectNoIssBox(RunLauncher(program, L"/SD"));
    std::wstring setupFolder = program.substr(0, program.rfind(L'\\'));
    EXPECT_EQ("ISS File[" + bench::Utf8(setupFolder) + "\\Setup.iss]\r\n",
              bench::ReadFileBytes(folder + L"\\" + GetParam().log));
}

INSTANTIATE_TEST_SUITE_P(Common, LauncherLogName,
                         testing::Values(LogNameCase{L"X.exe", L"X.log"},
                                         LogNameCase{L"Setup.v2\\UpgradeMOXI.exe", L"Setup.v2\\UpgradeMOXI.log"},
                                         // A dot in a folder name is no extension.
                                         LogNameCase{L"media.v2\\Launcher", L"media.v2\\Launcher.log"}));

TEST(LauncherLog, GetsTheLinesOfEveryDebugRunAppended) {
    std::wstring folder = bench::ScratchFolder();
    bench::CopyFileTo(bench::LauncherExe(), folder + L"\\X.exe");
    bench::WriteFileBytes(folder + L"\\X.log", "earlier\r\n");
    ExpectNoIssBox(RunLauncher(folder + L"\\X.exe", L"/SD"));
    ExpectNoIssBox(RunLauncher(folder + L"\\X.exe", L"/sd"));
    std::string line = "ISS File[" + bench::Utf8(folder) + "\\Setup.iss]\r\n";
    EXPECT_EQ("earlier\r\n" + line + line, bench::ReadFileBytes(folder + L"\\X.log"));
}

TEST(LauncherLog, ThatCannotBeOpenedChangesNothingElse) {
    std::wstring folder = bench::ScratchFolder();
    bench::CopyFileTo(bench::LauncherExe(), folder + L"\\X.exe");
    bench::ScopedFolder inTheWay(folder + L"\\X.log");
    bench::RunResult run = RunLauncher(folder + L"\\X.exe", L"/SD");
    ExpectNoIssBox(run);
    DWORD attributes = GetFileAttributesW((folder + L"\\X.log").c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(RemoveDirectoryW((folder + L"\\X.log").c_str())) << "the folder is no longer empty";
}

// The elevated launcher must not append to another file through a link at
// the log's name (a hard link is enough on Windows, and works in Wine).
TEST(LauncherLog, ThatIsALinkToAnotherFileIsNotWritten) {
    std::wstring folder = bench::ScratchFolder();
    bench::CopyFileTo(bench::LauncherExe(), folder + L"\\X.exe");
    const std::wstring other = folder + L"\\other.txt";
    bench::WriteFileBytes(other, "someone else's file\r\n");
    ASSERT_TRUE(CreateHardLinkW((folder + L"\\X.log").c_str(), other.c_str(), NULL));
    ExpectNoIssBox(RunLauncher(folder + L"\\X.exe", L"/SD"));
    EXPECT_EQ("someone else's file\r\n", bench::ReadFileBytes(other));
}

// Wine shows a Unix symbolic link at the log's name as the file it points
// to: one name, no reparse point. The final path of the opened file tells
// it, also for a target of the log's own name in another folder and for a
// target that does not exist yet.
struct UnixLinkCase {
    const char* name;
    const wchar_t* target;  // relative to the scratch folder; as written into the link with `relative`
    bool relative;
    bool targetExists;
};

const UnixLinkCase kUnixLinkCases[] = {
    {"ToAFileElsewhere", L"elsewhere\\other.txt", false, true},
    {"ToALogOfTheSameNameElsewhere", L"elsewhere\\X.log", false, true},
    {"RelativeToAFileBesideIt", L"other.txt", true, true},
    {"ToNothing", L"elsewhere\\missing.txt", false, false},
};

void PrintTo(const UnixLinkCase& c, std::ostream* os) { *os << c.name; }

class LauncherLogUnixLink : public testing::TestWithParam<UnixLinkCase> {};

TEST_P(LauncherLogUnixLink, IsNeitherFollowedNorWritten) {
    const UnixLinkCase& c = GetParam();
    const std::wstring folder = bench::ScratchFolder();
    bench::CopyFileTo(bench::LauncherExe(), folder + L"\\X.exe");
    bench::ScopedFolder elsewhere(folder + L"\\elsewhere");
    const std::wstring target = folder + L"\\" + c.target;
    const std::string theirs = "someone else's file\r\n";
    if (c.targetExists) bench::WriteFileBytes(target, theirs);
    bench::ScopedUnixLink link(folder + L"\\X.log", c.relative ? std::wstring(c.target) : target, c.relative);
    ASSERT_TRUE(link.made());

    ExpectNoIssBox(RunLauncher(folder + L"\\X.exe", L"/SD"));
    EXPECT_TRUE(link.Present());
    if (c.targetExists)
        EXPECT_EQ(theirs, bench::ReadFileBytes(target));
    else
        EXPECT_FALSE(bench::PathExists(target)) << "the link's target was created";
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherLogUnixLink, testing::ValuesIn(kUnixLinkCases),
                         [](const testing::TestParamInfo<UnixLinkCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

}  // namespace
