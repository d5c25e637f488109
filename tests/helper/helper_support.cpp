#include "helper_support.h"

#include "setup_copy_places.h"

#include <algorithm>
#include <cstdio>

namespace helper_tests {

const wchar_t* const kComponents[6] = {L"Snapdeck", L"Toolcase", L"Glidepane", L"QMX", L"Watt Warden", L"Sysmedic"};

std::wstring MakerFolder() { return bench::ProgramFiles() + L"\\KORVELL"; }

void FillMedium(bench::Medium& medium, const wchar_t* library) {
    FillMedium(medium, library, {kZrlList, kCommonList, kFamilyBList, kFamilyAList});
}

void FillMedium(bench::Medium& medium, const wchar_t* library, const std::vector<const wchar_t*>& lists) {
    for (const wchar_t* list : lists) medium.AddDeleteList(list);
    if (library) medium.AddRemovalLibrary(library);
    medium.AddInstaller(L"1.0.13");
}

std::wstring Quote(const std::wstring& text) { return L"\"" + text + L"\""; }

bench::RunResult RunHelper(const std::wstring& arguments, const std::wstring& currentFolder) {
    bench::RunOptions options;
    options.currentFolder = currentFolder;
    return RunHelper(arguments, options);
}

bench::RunResult RunHelper(const std::wstring& arguments, bench::RunOptions options) {
    options.answers = {bench::Answer::Ok};
    options.captureStdout = true;
    std::wstring command = Quote(bench::HelperExe());
    if (!arguments.empty()) command += L" " + arguments;
    return bench::Run(command, options);
}

namespace {

::testing::AssertionResult Ran(const bench::RunResult& result) {
    if (!result.started) return ::testing::AssertionFailure() << "the helper did not start";
    if (result.timedOut) return ::testing::AssertionFailure() << "the helper did not end in time";
    return ::testing::AssertionSuccess();
}

std::string Describe(const bench::Box& box) {
    return "box \"" + bench::Utf8(box.caption) + "\": \"" + bench::Utf8(box.text) + "\"";
}

}  // namespace

::testing::AssertionResult FailedWithBox(const bench::RunResult& result, unsigned int code) {
    ::testing::AssertionResult ran = Ran(result);
    if (!ran) return ran;
    wchar_t text[64];
    swprintf(text, 64, L"Upgrade error. [0x%08x]", code);
    if (result.boxes.size() != 1) {
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << result.boxes.size() << " boxes instead of one with " << bench::Utf8(text);
        for (const bench::Box& box : result.boxes) failure << "; " << Describe(box);
        return failure;
    }
    const bench::Box& box = result.boxes[0];
    if (box.caption != L"KORVELL Tessaline" || box.text != text)
        return ::testing::AssertionFailure() << Describe(box) << " instead of " << bench::Utf8(text);
    if (!box.ok || box.yes || box.no || box.cancel)
        return ::testing::AssertionFailure() << "the box has other buttons than OK alone";
    if (box.icon != bench::Icon::Error)
        return ::testing::AssertionFailure() << "the box has no error icon (" << static_cast<int>(box.icon) << ")";
    if (result.exitCode != 0xFFFFFFFFu)
        return ::testing::AssertionFailure()
               << "exit code 0x" << std::hex << result.exitCode << " instead of 0xffffffff";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Succeeded(const bench::RunResult& result) {
    ::testing::AssertionResult ran = Ran(result);
    if (!ran) return ran;
    if (!result.boxes.empty()) return ::testing::AssertionFailure() << "unexpected " << Describe(result.boxes[0]);
    if (result.exitCode != 1)
        return ::testing::AssertionFailure() << "exit code 0x" << std::hex << result.exitCode << " instead of 1";
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------- maker folders

MakerFolders::MakerFolders() : maker_(new bench::ScopedFolder(MakerFolder())) {}

MakerFolders::~MakerFolders() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) bench::RemoveTree(*it);
    maker_.reset();
}

std::wstring MakerFolders::AddFolder(const wchar_t* name) {
    std::wstring path = MakerFolder() + L"\\" + name;
    if (!CreateDirectoryW(path.c_str(), NULL)) ADD_FAILURE() << "cannot create " << bench::Utf8(path);
    made_.push_back(path);
    return path;
}

std::wstring MakerFolders::AddFile(const wchar_t* name) {
    std::wstring path = MakerFolder() + L"\\" + name;
    bench::WriteFileBytes(path, "not a folder\r\n");
    made_.push_back(path);
    return path;
}

void MakerFolders::AddAllComponents() {
    for (const wchar_t* name : kComponents) AddFolder(name);
}

// ---------------------------------------------------------------- registry

bool KeyExists(HKEY root, const wchar_t* path) {
    HKEY key;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

namespace {

std::wstring Text(const RegistryValue& value) {
    if (!value.present || value.type != REG_SZ) return std::wstring();
    std::wstring text(reinterpret_cast<const wchar_t*>(value.data.data()), value.data.size() / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

}  // namespace

RegistryValue ReadRunOnceValue() { return bench::ReadValue(HKEY_LOCAL_MACHINE, kRunOnceKey, kRunOnceValue); }

const wchar_t kMakerKey[] = L"SOFTWARE\\KORVELL";

RunOnceValueGuard::RunOnceValueGuard()
    : value_(HKEY_LOCAL_MACHINE, kRunOnceKey, kRunOnceValue),
      record_(HKEY_LOCAL_MACHINE, kCopyRecordKey, kCopyRecordValue),
      proofs_(HKEY_LOCAL_MACHINE, kCopyRecordKey, kCopyProofValue),
      makerKey_(KeyExists(HKEY_LOCAL_MACHINE, kMakerKey)),
      copies_(CopyFolders()) {}

// The values go back after this (the guards are members): a record that
// was there is under a maker key that was there, which stays.
RunOnceValueGuard::~RunOnceValueGuard() {
    if (!makerKey_) {  // the helper made it for its record
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kCopyRecordKey);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kMakerKey);
    }
    for (const std::wstring& copy : CopyFolders())
        if (std::find(copies_.begin(), copies_.end(), copy) == copies_.end()) bench::RemoveTree(copy);
}

// ---------------------------------------------------------------- the setup copy

std::wstring SystemTemp() { return setup_copy_places::SystemTemp(); }

std::vector<std::wstring> CopyFolders() { return setup_copy_places::CopyFolders(); }

std::wstring CountedCopy(unsigned n) {
    wchar_t digits[32];
    swprintf(digits, 32, L"%016x", n);
    return SystemTemp() + L"\\" + setup_copy_places::kCopyPrefix + digits;
}

std::wstring RecordedCopy() { return Text(bench::ReadValue(HKEY_LOCAL_MACHINE, kCopyRecordKey, kCopyRecordValue)); }

::testing::AssertionResult RegistersACopy(bool silent, std::wstring* folder) {
    const RegistryValue value = ReadRunOnceValue();
    const std::wstring command = Text(value);
    std::wstring rest;
    const std::wstring copy = setup_copy_places::CopyRunBy(command, &rest);
    if (!value.present || value.type != REG_SZ || value.data.size() != (command.size() + 1) * sizeof(wchar_t) ||
        copy.empty() || rest != (silent ? L" /s" : L""))
        return ::testing::AssertionFailure()
               << "the RunOnce value " << (value.present ? "\"" + bench::Utf8(command) + "\"" : "is missing")
               << " does not run a setup copy" << (silent ? " with /s" : "");
    *folder = copy;
    return ::testing::AssertionSuccess();
}

std::wstring RegisteredCopy(bool silent) {
    std::wstring folder;
    ::testing::AssertionResult registered = RegistersACopy(silent, &folder);
    if (!registered) ADD_FAILURE() << registered.message();
    return folder;
}

std::string RegistrationTrace(const std::wstring& copy, bool silent) {
    const std::string installer = Bytes(copy + L"\\Setup.exe");
    return "Setup File[" + installer + "]\r\nSetup Command[\"" + installer + "\"" + (silent ? " /s" : "") + "]\r\n";
}

namespace {

void Collect(const std::wstring& root, const std::wstring& relative,
             std::vector<std::pair<std::wstring, std::string>>& tree) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((root + L"\\" + relative + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            tree.push_back({relative + name + L"\\", std::string()});
            Collect(root, relative + name + L"\\", tree);
        } else {
            tree.push_back({relative + name, bench::ReadFileBytes(root + L"\\" + relative + name)});
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

std::vector<std::pair<std::wstring, std::string>> TreeOf(const std::wstring& folder) {
    std::vector<std::pair<std::wstring, std::string>> tree;
    Collect(folder, L"", tree);
    std::sort(tree.begin(), tree.end());
    return tree;
}

namespace {

const wchar_t kRunOnceBackup[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce (helper test)";

// Copies the whole tree at `from` to a new key `to`.
bool CopyKey(const wchar_t* from, const wchar_t* to) {
    HKEY source, target;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, from, 0, KEY_READ, &source) != ERROR_SUCCESS) return false;
    bool ok = false;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, to, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &target, NULL) == ERROR_SUCCESS) {
        ok = RegCopyTreeW(source, NULL, target) == ERROR_SUCCESS;
        RegCloseKey(target);
    }
    RegCloseKey(source);
    return ok;
}

}  // namespace

RunOnceKeyAway::RunOnceKeyAway() {
    if (KeyExists(HKEY_LOCAL_MACHINE, kRunOnceBackup)) {
        ADD_FAILURE() << "a backup of the RunOnce key is left from an earlier run";
        return;
    }
    if (!CopyKey(kRunOnceKey, kRunOnceBackup)) {
        ADD_FAILURE() << "cannot back up the RunOnce key";
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRunOnceBackup);
        return;
    }
    if (RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRunOnceKey) != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot remove the RunOnce key";
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRunOnceBackup);
        return;
    }
    away_ = true;
}

RunOnceKeyAway::~RunOnceKeyAway() {
    if (!away_) return;
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRunOnceKey);  // in case something made it again
    if (CopyKey(kRunOnceBackup, kRunOnceKey))
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRunOnceBackup);
    else
        ADD_FAILURE() << "cannot restore the RunOnce key; its copy is kept";
}

}  // namespace helper_tests
