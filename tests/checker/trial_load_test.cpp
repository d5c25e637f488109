// The checker's trial load of a removal library from elsewhere, through the
// whole check: libraries whose DllMain writes a file, starts a program and
// hangs, or ends its process with the verdict that once meant success;
// afterwards no process of the trial is left, and each verdict is the
// file's. Under Wine the trial's token is what can be looked at from inside
// (Administrators, privileges); Wine keeps no integrity level of a token and
// checks no file access by it, which only Windows enforces.
#include "checker_support.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <vector>

namespace checker {
namespace {

// The ids of the processes of this Wine machine running `exe`.
std::vector<DWORD> Running(const wchar_t* exe) {
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "no process snapshot";
        return ids;
    }
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (lstrcmpiW(entry.szExeFile, exe) == 0) ids.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return ids;
}

bool StillRuns(DWORD id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) return false;
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

// "name=value" lines of the library's record, in order.
std::vector<std::string> RecordLines(const bench::Medium& medium) {
    std::vector<std::string> lines;
    const std::string record = bench::ReadFileBytes(medium.Path(L"Upgrade\\Purgekit.trial"));
    for (size_t at = 0; at < record.size();) {
        const size_t end = record.find("\r\n", at);
        lines.push_back(record.substr(at, end - at));
        at = end == std::string::npos ? record.size() : end + 2;
    }
    return lines;
}

DWORD RecordedNumber(const bench::Medium& medium, const std::string& name) {
    for (const std::string& line : RecordLines(medium))
        if (line.compare(0, name.size() + 1, name + "=") == 0) return std::stoul(line.substr(name.size() + 1));
    ADD_FAILURE() << "no " << name << " in the library's record";
    return 0;
}

struct Trial {
    const char* name;
    const wchar_t* fixture;
    std::vector<std::string> lines;  // in the report, each from its start
    DWORD exitCode;
};

void PrintTo(const Trial& t, std::ostream* os) { *os << t.name; }

const Trial kTrials[] = {
    {"WritesAFile",
     L"purgekit_trial_writes.dll",
     {"ok      library-loads: Upgrade\\Purgekit.dll: loads the way the helper loads it",
      "ok      library-exports: Upgrade\\Purgekit.dll: a 32-bit DLL exporting RemoveFilses and RemoveFilseSP"},
     0},
    {"StartsAProgramAndHangs",
     L"purgekit_trial_spawns.dll",
     {"error   library-loads: Upgrade\\Purgekit.dll: did not finish loading within 15 s"},
     1},
    // Built without the .def, and its DllMain hands the trial's pipe the
    // verdict "loaded, both found" without the checker's value and ends the
    // process with the exit code that once meant the same.
    {"EndsItsProcessWithTheSuccessCode",
     L"purgekit_trial_forges.dll",
     {"error   library-loads: Upgrade\\Purgekit.dll: ended the process that loaded it (exit code 0x00004b53)",
      "error   library-exports: Upgrade\\Purgekit.dll: no export RemoveFilses (only the decorated name "
      "RemoveFilses@8: build the library with Purgekit.def)",
      "error   library-exports: Upgrade\\Purgekit.dll: no export RemoveFilseSP (only the decorated name "
      "RemoveFilseSP@8: build the library with Purgekit.def)"},
     1},
    {"ExportsOnlyDecoratedNames",
     L"purgekit_decorated.dll",
     {"ok      library-loads: Upgrade\\Purgekit.dll: loads the way the helper loads it",
      "error   library-exports: Upgrade\\Purgekit.dll: no export RemoveFilses (only the decorated name "
      "RemoveFilses@8: build the library with Purgekit.def): the helper shows 0x80820435"},
     1},
};

class TrialLoad : public testing::TestWithParam<Trial> {};

TEST_P(TrialLoad, LeavesNoProcessAndGivesTheFilesVerdict) {
    const Trial& t = GetParam();
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    medium.AddSampleMedium();
    medium.AddRemovalLibrary(t.fixture);
    bench::CopyFileTo(bench::FixturePath(L"trial_sleeper.exe"), medium.Path(L"Upgrade\\trial_sleeper.exe"));

    const CheckRun run = Check(Quote(medium.root()));

    EXPECT_EQ(t.exitCode, run.exitCode) << run.report;
    for (const std::string& line : t.lines) EXPECT_NE(std::string::npos, run.report.find("\n" + line)) << line;
    EXPECT_TRUE(Running(L"MediumCheck.exe").empty()) << "a trial process outlived the check";
    EXPECT_TRUE(Running(L"trial_sleeper.exe").empty()) << "what the library started outlived the check";
    if (std::string(t.name) == "StartsAProgramAndHangs") {
        const DWORD sleeper = RecordedNumber(medium, "sleeper");
        EXPECT_NE(0u, sleeper);
        EXPECT_FALSE(StillRuns(sleeper));
    }
    if (std::string(t.name) == "WritesAFile") {
        // The trial's token: Administrators for denying only, no privilege
        // but the one every process has; no standard handle, no console.
        EXPECT_EQ(0u, RecordedNumber(medium, "administrators"));
        EXPECT_EQ(1u, RecordedNumber(medium, "privileges"));
        std::vector<std::string> lines = RecordLines(medium);
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "privilege=SeChangeNotifyPrivilege"));
        EXPECT_EQ(0u, RecordedNumber(medium, "standard-handles"));
        // Its pipe to the checker and its current folder; nothing of the
        // checker's (its standard output, here a pipe of this test's).
        EXPECT_EQ(2u, RecordedNumber(medium, "open-files"));
        EXPECT_EQ(0u, RecordedNumber(medium, "console"));
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, TrialLoad, testing::ValuesIn(kTrials),
                         [](const testing::TestParamInfo<Trial>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

// The checker itself ended while its trial hangs (a build job's time
// limit): the trial and what the library started end with it.
TEST(TrialLoad, EndsWithTheChecker) {
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    medium.AddSampleMedium();
    medium.AddRemovalLibrary(L"purgekit_trial_spawns.dll");
    bench::CopyFileTo(bench::FixturePath(L"trial_sleeper.exe"), medium.Path(L"Upgrade\\trial_sleeper.exe"));
    bench::RunOptions options;
    options.captureStdout = true;
    options.timeoutMs = 4000;
    const bench::RunResult run = bench::Run(Quote(bench::CheckerExe()) + L" " + Quote(medium.root()), options);
    ASSERT_TRUE(run.timedOut) << "the checker ended before its trial's time ran out";
    const DWORD sleeper = RecordedNumber(medium, "sleeper");
    EXPECT_NE(0u, sleeper);
    for (int wait = 0; wait < 50 && (StillRuns(sleeper) || !Running(L"MediumCheck.exe").empty()); ++wait) Sleep(100);
    EXPECT_FALSE(StillRuns(sleeper));
    EXPECT_TRUE(Running(L"MediumCheck.exe").empty());
}

}  // namespace
}  // namespace checker
