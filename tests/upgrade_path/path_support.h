// What the whole-path test needs beyond the bench: the sample medium's own
// files, process watching (the helper started by the batch file, the
// children of a launcher run) and what the path leaves (files, setup
// copies).
#pragma once

#include "bench.h"

#include <windows.h>

#include <string>
#include <vector>

namespace upgrade_path {

// A file of the repository's sample folder, as a Windows path.
std::wstring SampleFile(const wchar_t* name);

// The product GUID of the sample settings file.
std::wstring SampleGuid();

// The names a sample delete list holds (comment and blank lines left out).
std::vector<std::wstring> SampleListNames(const wchar_t* list);

// A text's UTF-16 bytes with the terminating null, as REG_SZ data holds it.
std::string Utf16Bytes(const std::wstring& text);

// Restores (or removes) one file when it goes.
class FileGuard {
public:
    explicit FileGuard(const std::wstring& path);
    ~FileGuard();
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;

private:
    std::wstring path_;
    bool existed_;
    std::string bytes_;
};

// The helper's setup copy that a RunOnce command runs: the folder of
// "\"<SystemRoot>\Temp\KorvellSetup-<16 hexadecimal digits>\Setup.exe\"" at its
// start; empty when the command runs anything else.
std::wstring CopyRunBy(const std::wstring& command);

// The starts an installer fixture recorded in "<its path>.ran", each
// without the program name and the one space after it ("/s", "").
std::vector<std::wstring> InstallerStarts(const std::wstring& installer);

// Removes the setup copies a test made and puts the helper's record of
// them back as it was, when it goes.
class SetupCopyGuard {
public:
    SetupCopyGuard();
    ~SetupCopyGuard();
    SetupCopyGuard(const SetupCopyGuard&) = delete;
    SetupCopyGuard& operator=(const SetupCopyGuard&) = delete;

private:
    std::vector<std::wstring> before_;
    bool makerKey_;  // HKLM\SOFTWARE\KORVELL was there before
    bench::ValueGuard record_, proofs_;
};

// Removes a folder that a process may still hold a file of for a moment
// (the batch file's command interpreter); false when it is still there
// after a few seconds.
bool RemoveWhenFree(const std::wstring& folder);

// Waits for the upgrade helper that the batch file starts: answers its
// boxes (none expected) and returns once it has registered the installer
// and ended, or once it has ended without registering, or at the timeout.
struct HelperWatch {
    bool seen = false;        // an UpgradeAide.exe process was caught running
    bool registered = false;  // the RunOnce value appeared
    std::vector<bench::Box> boxes;
};
HelperWatch WaitForHelper(DWORD timeoutMs = 60000);

// Runs a program (in the language of the options, answering no box), and
// reports the processes it started that are still running when it ends (a
// started installer or batch file cannot have finished unseen: each leaves
// its record before it ends).
struct WatchedRun {
    bench::RunResult run;
    std::vector<std::wstring> children;  // executable names
};
WatchedRun RunWatchingChildren(const std::wstring& commandLine, const bench::RunOptions& options);

}  // namespace upgrade_path
