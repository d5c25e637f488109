// Shared pieces of the helper's whole-program tests: a complete medium,
// runs of UpgradeAide.exe, its boxes, the maker's folders, the RunOnce value.
#pragma once

#include "bench.h"
#include "medium.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace helper_tests {

const wchar_t kZrlList[] = L"ZRL-DeleteFile.txt";
const wchar_t kCommonList[] = L"none-Exception File.txt";
const wchar_t kFamilyBList[] = L"3317-DeleteFile.txt";
const wchar_t kFamilyAList[] = L"5802-DeleteFile.txt";

// The six component folders, in the order the helper probes them.
extern const wchar_t* const kComponents[6];

const wchar_t kRunOnceKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const wchar_t kRunOnceValue[] = L"SetupMOXI";
const wchar_t kFamilyAKey[] = L"SYSTEM\\CurrentControlSet\\Enum\\ACPI\\KRV5802";
const wchar_t kFamilyBKey[] = L"SYSTEM\\CurrentControlSet\\Enum\\ACPI\\KRV3317";

// <Program Files>\KORVELL
std::wstring MakerFolder();

// Everything the helper needs on a medium: the four delete lists (or those
// named), the removal library fixture (none when null) and Setup.exe.
void FillMedium(bench::Medium& medium, const wchar_t* library = L"purgekit_record.dll");
void FillMedium(bench::Medium& medium, const wchar_t* library, const std::vector<const wchar_t*>& lists);

std::wstring Quote(const std::wstring& text);

// Runs UpgradeAide.exe with `arguments` after its quoted path, capturing
// its standard output; boxes are answered with OK.
bench::RunResult RunHelper(const std::wstring& arguments, const std::wstring& currentFolder = L"");
// The same with further options: a language ("ja_JP.UTF-8"), environment
// entries.
bench::RunResult RunHelper(const std::wstring& arguments, bench::RunOptions options);

// Exit code -1 (all 32 bits) and exactly one error box with this code.
::testing::AssertionResult FailedWithBox(const bench::RunResult& result, unsigned int code);
// Exit code 1 and no box.
::testing::AssertionResult Succeeded(const bench::RunResult& result);

// How the helper's narrow paths and trace lines come out.
inline std::string Bytes(const std::wstring& text) { return bench::TraceBytes(text); }
using bench::CrLfLines;

// The component folders (or files in their place) of one test, removed
// again with everything in them; the maker folder too when it made it.
class MakerFolders {
public:
    MakerFolders();
    ~MakerFolders();
    MakerFolders(const MakerFolders&) = delete;
    MakerFolders& operator=(const MakerFolders&) = delete;

    std::wstring AddFolder(const wchar_t* name);  // answers its path
    std::wstring AddFile(const wchar_t* name);    // a file under the folder's name
    void AddAllComponents();

private:
    std::unique_ptr<bench::ScopedFolder> maker_;
    std::vector<std::wstring> made_;
};

// The RunOnce value as a 32-bit program reads it.
using bench::RegistryValue;
RegistryValue ReadRunOnceValue();

// Puts the "SetupMOXI" value back as it was (or removes it) when it goes,
// and what a run leaves with it: the setup copies it made and their record.
class RunOnceValueGuard {
public:
    RunOnceValueGuard();
    ~RunOnceValueGuard();
    RunOnceValueGuard(const RunOnceValueGuard&) = delete;
    RunOnceValueGuard& operator=(const RunOnceValueGuard&) = delete;

private:
    bench::ValueGuard value_;
    bench::ValueGuard record_;
    bench::ValueGuard proofs_;
    bool makerKey_;                     // HKLM\SOFTWARE\KORVELL was there before
    std::vector<std::wstring> copies_;  // there before
};

// ---------------------------------------------------------------- the setup copy
const wchar_t kCopyRecordKey[] = L"SOFTWARE\\KORVELL\\UpgradeAide";
const wchar_t kCopyRecordValue[] = L"SetupCopy";
const wchar_t kCopyProofValue[] = L"SetupCopies";

// <SystemRoot>\Temp, as GetSystemWindowsDirectoryW gives the first part.
std::wstring SystemTemp();
// The folders named KorvellSetup-* there, as full paths, sorted.
std::vector<std::wstring> CopyFolders();
// <SystemRoot>\Temp\KorvellSetup-<16 digits>, the names the counting
// test build draws, from 1 on.
std::wstring CountedCopy(unsigned n);
// The recorded copy ("SetupCopy"); empty when there is none.
std::wstring RecordedCopy();

// The folder of the copy the RunOnce value runs: the value must be
// "\"<SystemRoot>\Temp\KorvellSetup-<16 lower-case hexadecimal digits>\Setup.exe\""
// with " /s" after it in silent mode, and nothing else; a failure names
// what it holds instead.
::testing::AssertionResult RegistersACopy(bool silent, std::wstring* folder);
// The same, adding a failure and answering "" when the value is not so.
std::wstring RegisteredCopy(bool silent);
// The registration's two trace lines for that copy.
std::string RegistrationTrace(const std::wstring& copy, bool silent);
// Everything under `folder`, relative, folders with a trailing backslash,
// sorted; each file with its bytes.
std::vector<std::pair<std::wstring, std::string>> TreeOf(const std::wstring& folder);

// Takes the RunOnce key away (kept under another name) and restores it
// exactly, values and sub-keys, when it goes.
class RunOnceKeyAway {
public:
    RunOnceKeyAway();
    ~RunOnceKeyAway();
    RunOnceKeyAway(const RunOnceKeyAway&) = delete;
    RunOnceKeyAway& operator=(const RunOnceKeyAway&) = delete;
    bool away() const { return away_; }

private:
    bool away_ = false;
};

bool KeyExists(HKEY root, const wchar_t* path);

}  // namespace helper_tests
