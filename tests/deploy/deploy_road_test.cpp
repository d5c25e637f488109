// The deployment runner on the whole road, started as a deployment tool
// starts a command: the upgrade staged for the next logon, that logon (or
// --finish in its place), a fresh install, and the failures a fleet must
// learn of from the exit code and the record instead of a box nobody sees.
#include "deploy_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace deploy_tests {
namespace {

using upgrade_path::CopyRunBy;
using upgrade_path::InstallerStarts;

const std::vector<std::wstring> kRunProcesses = {L"UpgradeMOXI.exe", L"UpgradeAide.exe", L"cmd.exe", L"Setup.exe"};

std::string LastLine(const std::vector<std::string>& lines) { return lines.empty() ? "" : lines.back(); }

// The record of a run that gave `exitCode` with `outcome`.
void ExpectRecord(DWORD exitCode, const wchar_t* outcome) {
    EXPECT_EQ(exitCode, RecordNumber(L"ExitCode"));
    EXPECT_EQ(std::wstring(outcome), RecordText(L"Outcome")) << bench::Utf8(RecordText(L"Reason"));
    EXPECT_FALSE(RecordText(L"Started").empty());
    EXPECT_FALSE(RecordText(L"Ended").empty());
    EXPECT_EQ(LogFile(), RecordText(L"Log"));
}

TEST(DeployRoad, StagesThenTheLogonInstallsThenNothingIsLeftToDo) {
    Pc pc(L"1.0.11");
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    AddDeployMedium(medium);
    const std::wstring runner = medium.Path(L"UpgradeDeploy.exe");

    bench::RunResult staged = RunAsDeploymentTool(runner, L"");
    ASSERT_TRUE(staged.started);
    ASSERT_FALSE(staged.timedOut);
    EXPECT_EQ(3010u, staged.exitCode) << staged.stdoutBytes;
    ExpectRecord(3010, L"staged");
    EXPECT_EQ(L"deploy", RecordText(L"Command"));
    EXPECT_EQ(L"1.0.11", RecordText(L"VersionBefore"));
    EXPECT_EQ(L"1.0.11", RecordText(L"VersionAfter"));
    EXPECT_EQ(L"1.0.13", RecordText(L"MediumVersion"));
    EXPECT_EQ(pc.guid(), RecordText(L"ProductGuid"));
    EXPECT_EQ(L"upgrade, removal library staged", RecordText(L"Decision"));
    EXPECT_TRUE(RecordLines(L"Boxes").empty());

    // The next logon's command runs the helper's copy, which the record names.
    const std::wstring command = RegisteredCommand();
    std::wstring rest;
    const std::wstring copy = setup_copy_places::CopyRunBy(command, &rest);
    ASSERT_FALSE(copy.empty()) << bench::Utf8(command);
    EXPECT_EQ(L" /s", rest);
    EXPECT_EQ(command, RecordText(L"Registered"));
    EXPECT_EQ(copy, RecordText(L"SetupCopy"));
    EXPECT_NE(std::string::npos, staged.stdoutBytes.find("UpgradeDeploy: 3010 staged: ")) << staged.stdoutBytes;
    EXPECT_EQ("  result: 3010 staged: " + bench::Utf8(RecordText(L"Reason")), LastLine(LogLines()));
    // Kept for detection rules, which run when the medium is long gone.
    EXPECT_EQ(bench::ReadFileBytes(runner), bench::ReadFileBytes(KeptRunner()));
    EXPECT_EQ(KeptRunner(), RecordText(L"Runner"));
    EXPECT_TRUE(RunningOf(kRunProcesses).empty());

    bench::RunResult logon = bench::Run(L"wineboot.exe -r");
    ASSERT_TRUE(logon.started);
    EXPECT_EQ(L"1.0.13", pc.Installed());
    EXPECT_EQ(L"", RegisteredCommand());

    bench::RunResult again = RunAsDeploymentTool(runner, L"");
    EXPECT_EQ(0u, again.exitCode) << again.stdoutBytes;
    ExpectRecord(0, L"nothing to do");
    EXPECT_EQ(L"1.0.13", RecordText(L"VersionBefore"));
    EXPECT_EQ(L"nothing", RecordText(L"Decision"));
    EXPECT_EQ(L"", RegisteredCommand());
}

// A stick or a disc: the medium at the root of a drive, through the real
// batch file and helper.
TEST(DeployRoad, StagesFromADriveRoot) {
    Pc pc(L"1.0.11");
    bench::ScopedDrive drive;
    ASSERT_TRUE(drive.mapped());
    bench::Medium medium(drive.root());
    AddDeployMedium(medium);

    bench::RunResult staged = RunAsDeploymentTool(medium.Path(L"UpgradeDeploy.exe"), L"");
    EXPECT_EQ(3010u, staged.exitCode) << staged.stdoutBytes;
    ExpectRecord(3010, L"staged");
    EXPECT_EQ(drive.root(), RecordText(L"Medium"));
    EXPECT_FALSE(CopyRunBy(RegisteredCommand()).empty()) << bench::Utf8(RegisteredCommand());
    EXPECT_TRUE(RecordLines(L"Boxes").empty());
    EXPECT_TRUE(RunningOf(kRunProcesses).empty());
}

TEST(DeployRoad, FinishRunsTheRegisteredCopyWithoutALogon) {
    Pc pc(L"1.0.11");
    auto medium = std::make_unique<bench::Medium>(bench::ScratchFolder() + L"\\medium");
    AddDeployMedium(*medium);
    ASSERT_EQ(3010u, RunAsDeploymentTool(medium->Path(L"UpgradeDeploy.exe"), L"").exitCode);
    const std::wstring copy = CopyRunBy(RegisteredCommand());
    ASSERT_FALSE(copy.empty());

    // A startup script after the restart: the kept runner, the medium gone.
    medium.reset();
    bench::RunResult finish = RunAsDeploymentTool(KeptRunner(), L"--finish");
    ASSERT_FALSE(finish.timedOut);
    EXPECT_EQ(0u, finish.exitCode) << finish.stdoutBytes;
    ExpectRecord(0, L"finished");
    EXPECT_EQ(L"finish", RecordText(L"Command"));
    EXPECT_EQ(L"1.0.13", pc.Installed());
    EXPECT_EQ(L"1.0.13", RecordText(L"VersionAfter"));
    EXPECT_EQ(L"", RegisteredCommand());
    EXPECT_EQ(std::vector<std::wstring>{L"/s"}, InstallerStarts(copy + L"\\Setup.exe"));

    // The next boot's script again: nothing pending, the product at the copy's version.
    bench::RunResult next = RunAsDeploymentTool(KeptRunner(), L"--finish");
    EXPECT_EQ(0u, next.exitCode) << next.stdoutBytes;
    ExpectRecord(0, L"nothing to do");
    EXPECT_EQ(1u, InstallerStarts(copy + L"\\Setup.exe").size());
}

// What a RunOnce value that is not the helper's own registration of its own
// copy can be; --finish runs none of them and leaves it where it is.
struct Foreign {
    const char* name;
    // Sets the value (and the helper's record) up; answers the program the
    // value would run, which must then not have run.
    std::function<std::wstring(bench::ScopedKey& runOnce, bench::ScopedKey& record, const std::wstring& folder)> make;
};

void PrintTo(const Foreign& f, std::ostream* os) { *os << f.name; }

std::wstring Quote(const std::wstring& text) { return L"\"" + text + L"\""; }

const Foreign kForeign[] = {
    {"AnotherProgram",
     [](bench::ScopedKey& runOnce, bench::ScopedKey& record, const std::wstring& folder) {
         // The record names a copy in the system's temporary folder; the
         // value runs something else.
         const std::wstring copy = setup_copy_places::SystemTemp() + L"\\KorvellSetup-0123456789abcdef";
         CreateDirectoryW(copy.c_str(), NULL);
         bench::CopyFileTo(bench::FixturePath(L"installer.exe"), copy + L"\\Setup.exe");
         record.SetString(L"SetupCopy", copy);
         const std::wstring other = folder + L"\\Setup.exe";
         bench::CopyFileTo(bench::FixturePath(L"installer.exe"), other);
         runOnce.SetString(L"SetupMOXI", Quote(other) + L" /s");
         return other;
     }},
    {"ACopyTheHelperDidNotMake",
     [](bench::ScopedKey& runOnce, bench::ScopedKey& record, const std::wstring& folder) {
         // Exactly the helper's command for the folder its record names, but
         // that folder is not one of the helper's (a user's, anywhere).
         const std::wstring installer = folder + L"\\Setup.exe";
         bench::CopyFileTo(bench::FixturePath(L"installer.exe"), installer);
         record.SetString(L"SetupCopy", folder);
         runOnce.SetString(L"SetupMOXI", Quote(installer) + L" /s");
         return installer;
     }},
    {"NotAPlainText",
     [](bench::ScopedKey& runOnce, bench::ScopedKey& record, const std::wstring&) {
         const std::wstring copy = setup_copy_places::SystemTemp() + L"\\KorvellSetup-0123456789abcdef";
         CreateDirectoryW(copy.c_str(), NULL);
         const std::wstring installer = copy + L"\\Setup.exe";
         bench::CopyFileTo(bench::FixturePath(L"installer.exe"), installer);
         record.SetString(L"SetupCopy", copy);
         const std::wstring command = Quote(installer) + L" /s";
         runOnce.SetBytes(L"SetupMOXI", REG_EXPAND_SZ, command.c_str(),
                          static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
         return installer;
     }},
};

class FinishRefuses : public testing::TestWithParam<Foreign> {};

TEST_P(FinishRefuses, WhatIsNotTheHelpersRegistration) {
    Pc pc(L"1.0.11");
    bench::ScopedKey runOnce(HKEY_LOCAL_MACHINE, kRunOnceKey);
    bench::ScopedKey helperRecord(HKEY_LOCAL_MACHINE, kSetupCopyKey);
    bench::ScopedKey runnerRecord(HKEY_LOCAL_MACHINE, kRecordKey);
    runnerRecord.SetString(L"ProductGuid", pc.guid());
    const std::wstring folder = bench::ScratchFolder();
    const std::wstring program = GetParam().make(runOnce, helperRecord, folder);
    const std::wstring value = RegisteredCommand();

    bench::RunResult finish = RunAsDeploymentTool(bench::DeployExe(), L"--finish");
    EXPECT_EQ(1603u, finish.exitCode) << finish.stdoutBytes;
    EXPECT_EQ(L"failed", RecordText(L"Outcome"));
    EXPECT_EQ(0u, RecordText(L"Reason").find(L"refused: ")) << bench::Utf8(RecordText(L"Reason"));
    EXPECT_TRUE(InstallerStarts(program).empty()) << "the foreign command ran";
    EXPECT_EQ(value, RegisteredCommand()) << "the value was touched";
    EXPECT_EQ(L"1.0.11", pc.Installed());
}

INSTANTIATE_TEST_SUITE_P(Values, FinishRefuses, testing::ValuesIn(kForeign),
                         [](const testing::TestParamInfo<Foreign>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

// Media that fail on the PC: the program's box is read, recorded and closed
// at once (the bench's time limit is far below the runner's), and the run
// ends with nothing left running and nothing registered.
struct Failing {
    const char* name;
    std::function<void(bench::Medium&)> spoil;
    const wchar_t* program;  // that shows the box
    DWORD code;
};

void PrintTo(const Failing& f, std::ostream* os) { *os << f.name; }

const Failing kFailing[] = {
    {"MissingDeleteList", [](bench::Medium& m) { bench::RemoveTree(m.Path(L"Upgrade\\3317-DeleteFile.txt")); },
     L"UpgradeAide.exe", 0x8082010b},
    {"SetupWithoutVersion", [](bench::Medium& m) { m.AddInstallerWithoutVersion(); }, L"UpgradeMOXI.exe", 0x8047023d},
};

class DeployFails : public testing::TestWithParam<Failing> {};

TEST_P(DeployFails, WithTheBoxsCodeInTheRecord) {
    const Failing& c = GetParam();
    Pc pc(L"1.0.11");
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    AddDeployMedium(medium);
    c.spoil(medium);

    bench::RunResult run = RunAsDeploymentTool(medium.Path(L"UpgradeDeploy.exe"), L"");
    ASSERT_FALSE(run.timedOut) << "the box was not closed";
    EXPECT_EQ(1603u, run.exitCode) << run.stdoutBytes;
    ExpectRecord(1603, L"failed");
    EXPECT_EQ(c.code, RecordNumber(L"ErrorCode"));
    wchar_t code[16];
    swprintf(code, 16, L"0x%08x", c.code);
    EXPECT_NE(std::wstring::npos, RecordText(L"Reason").find(code)) << bench::Utf8(RecordText(L"Reason"));
    const std::vector<std::wstring> boxes = RecordLines(L"Boxes");
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(std::wstring(c.program) + L": [KORVELL Tessaline] Upgrade error. [" + code + L"]: pressed OK", boxes[0]);
    EXPECT_TRUE(RunningOf(kRunProcesses).empty());
    EXPECT_EQ(L"", RegisteredCommand());
    EXPECT_EQ(L"", RecordText(L"Registered"));
    EXPECT_EQ(L"1.0.11", pc.Installed());
}

INSTANTIATE_TEST_SUITE_P(Media, DeployFails, testing::ValuesIn(kFailing),
                         [](const testing::TestParamInfo<Failing>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

// The sample installer, and one that hands over to a process of its own
// and ends at once, the install following two seconds later: the runner
// waits for all of it, not for Setup.exe alone.
struct Installer {
    const char* name;
    const wchar_t* fixture;  // null: the sample medium's
    std::vector<std::wstring> starts;
};

void PrintTo(const Installer& i, std::ostream* os) { *os << i.name; }

const Installer kInstallers[] = {
    {"Sample", nullptr, {L" /S"}},
    {"HandingOver", L"sample_setup_handover.exe", {L" /S", L"/child"}},
};

class FreshInstall : public testing::TestWithParam<Installer> {};

TEST_P(FreshInstall, EndsWhenEverySetupProcessHasEnded) {
    Pc pc(L"");
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    AddDeployMedium(medium);
    if (GetParam().fixture) bench::CopyFileTo(bench::FixturePath(GetParam().fixture), medium.Path(L"Setup.exe"));

    bench::RunResult run = RunAsDeploymentTool(medium.Path(L"UpgradeDeploy.exe"), L"");
    EXPECT_EQ(0u, run.exitCode) << run.stdoutBytes;
    ExpectRecord(0, L"installed");
    EXPECT_EQ(L"fresh install", RecordText(L"Decision"));
    EXPECT_EQ(L"", RecordText(L"VersionBefore"));
    EXPECT_EQ(L"1.0.13", RecordText(L"VersionAfter"));
    EXPECT_EQ(L"1.0.13", pc.Installed());
    EXPECT_EQ(GetParam().starts, medium.InstallerRecords());
    EXPECT_TRUE(RunningOf(kRunProcesses).empty());
}

INSTANTIATE_TEST_SUITE_P(Installers, FreshInstall, testing::ValuesIn(kInstallers),
                         [](const testing::TestParamInfo<Installer>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

TEST(DeployRoad, SetupThatNeverEndsIsEndedAtTheTimeLimit) {
    Pc pc(L"");
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    AddDeployMedium(medium);
    bench::CopyFileTo(bench::FixturePath(L"sample_setup_hang.exe"), medium.Path(L"Setup.exe"));

    bench::RunResult run = RunAsDeploymentTool(medium.Path(L"UpgradeDeploy.exe"), L"--time-limit 5");
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(1603u, run.exitCode) << run.stdoutBytes;
    ExpectRecord(1603, L"failed");
    EXPECT_EQ(0u, RecordText(L"Reason").find(L"the time limit ran out after 5 s; every process of the run was ended"))
        << bench::Utf8(RecordText(L"Reason"));
    // Setup.exe and the process it started both ran, and neither runs now.
    EXPECT_EQ(2u, medium.InstallerRecords().size());
    EXPECT_TRUE(RunningOf(kRunProcesses).empty());
    EXPECT_EQ(L"", pc.Installed());
}

// A deployment tool ends a runner at its own time limit: what the runner
// started ends with it, and its record says that it did not finish.
TEST(DeployRoad, RunnerEndedFromOutsideTakesItsRunAlongAndSaysSo) {
    Pc pc(L"");
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    AddDeployMedium(medium);
    bench::CopyFileTo(bench::FixturePath(L"sample_setup_hang.exe"), medium.Path(L"Setup.exe"));

    bench::RunOptions tool;
    tool.timeoutMs = 4000;
    bench::RunResult run = RunAsDeploymentTool(medium.Path(L"UpgradeDeploy.exe"), L"", tool);
    ASSERT_TRUE(run.timedOut) << "the runner ended by itself: " << run.stdoutBytes;
    ASSERT_EQ(2u, medium.InstallerRecords().size()) << "the hanging Setup.exe and its child did not both start";
    for (DWORD waited = 0; waited < 5000 && !RunningOf(kRunProcesses).empty(); waited += 100) Sleep(100);
    EXPECT_TRUE(RunningOf(kRunProcesses).empty());
    EXPECT_EQ(L"running", RecordText(L"Outcome"));
    EXPECT_EQ(1603u, RecordNumber(L"ExitCode"));
}

// The log stays bounded: past 256 KiB at a run's start it becomes the
// earlier generation (replacing one there) and the run begins a new one.
TEST(DeployRoad, LogPastItsBoundBecomesTheEarlierOne) {
    Pc pc(L"1.0.13");
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    AddDeployMedium(medium);
    ASSERT_TRUE(CreateDirectoryW(StateFolder().c_str(), NULL));
    const std::string full = "\xEF\xBB\xBF" + std::string(256 * 1024, 'x') + "\r\n";
    bench::WriteFileBytes(LogFile(), full);
    bench::WriteFileBytes(StateFolder() + L"\\UpgradeDeploy.1.log", "the generation before\r\n");

    bench::RunResult run = RunAsDeploymentTool(medium.Path(L"UpgradeDeploy.exe"), L"");
    EXPECT_EQ(0u, run.exitCode) << run.stdoutBytes;
    EXPECT_EQ(full, bench::ReadFileBytes(StateFolder() + L"\\UpgradeDeploy.1.log"));
    const std::string fresh = bench::ReadFileBytes(LogFile());
    EXPECT_EQ(0u, fresh.find("\xEF\xBB\xBF")) << "the new log has no byte order mark";
    EXPECT_LT(fresh.size(), 4096u);
    EXPECT_EQ("  result: 0 nothing to do: " + bench::Utf8(RecordText(L"Reason")), LastLine(LogLines()));
}

// The state folder, or the log in it, a link (which only an administrator
// could have made there): the runner writes nothing through it, and its run
// and record go on without a log.
struct Linked {
    const char* name;
    bool folder;  // the state folder itself, else the log file
};

void PrintTo(const Linked& l, std::ostream* os) { *os << l.name; }

const Linked kLinked[] = {{"StateFolder", true}, {"Log", false}};

class LinkedState : public testing::TestWithParam<Linked> {};

TEST_P(LinkedState, GetsNoByteThroughTheLink) {
    Pc pc(L"1.0.13");
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    AddDeployMedium(medium);
    const std::wstring elsewhere = bench::ScratchFolder() + L"\\elsewhere";
    ASSERT_TRUE(CreateDirectoryW(elsewhere.c_str(), NULL));
    const std::wstring target = elsewhere + L"\\UpgradeDeploy.log";
    bench::WriteFileBytes(target, "not the runner's\r\n");
    std::unique_ptr<bench::ScopedUnixLink> link;
    if (GetParam().folder) {
        CreateDirectoryW((StateFolder() + L"\\..").c_str(), NULL);
        link.reset(new bench::ScopedUnixLink(StateFolder(), elsewhere));
    } else {
        ASSERT_TRUE(CreateDirectoryW(StateFolder().c_str(), NULL));
        link.reset(new bench::ScopedUnixLink(LogFile(), target));
    }
    ASSERT_TRUE(link->made());

    bench::RunResult run = RunAsDeploymentTool(medium.Path(L"UpgradeDeploy.exe"), L"");
    EXPECT_EQ(0u, run.exitCode) << run.stdoutBytes;
    EXPECT_EQ(L"nothing to do", RecordText(L"Outcome"));
    EXPECT_EQ(L"", RecordText(L"Log"));
    EXPECT_EQ("not the runner's\r\n", bench::ReadFileBytes(target));
    EXPECT_FALSE(bench::PathExists(elsewhere + L"\\UpgradeDeploy.exe")) << "the runner was kept through the link";
    link.reset();
}

INSTANTIATE_TEST_SUITE_P(Places, LinkedState, testing::ValuesIn(kLinked),
                         [](const testing::TestParamInfo<Linked>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

}  // namespace
}  // namespace deploy_tests
