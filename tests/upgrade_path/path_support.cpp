#include "path_support.h"

#include "../helper/setup_copy_places.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <algorithm>
#include <map>
#include <memory>

namespace upgrade_path {

namespace {

const wchar_t kRunOnceKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
using setup_copy_places::CopyFolders;

bool KeyThere(const wchar_t* path) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

}  // namespace

std::wstring CopyRunBy(const std::wstring& command) { return setup_copy_places::CopyRunBy(command); }

std::vector<std::wstring> InstallerStarts(const std::wstring& installer) {
    std::vector<std::wstring> starts;
    const std::string bytes = bench::ReadFileBytes(installer + L".ran");
    for (size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = bytes.substr(at, end - at);
        std::wstring text(line.size(), L'\0');
        text.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                                            &text[0], static_cast<int>(text.size()))));
        // A quoted program name up to its closing quote, else up to a blank.
        size_t cut = text.empty() || text[0] != L'"' ? text.find(L' ') : text.find(L'"', 1);
        cut = cut == std::wstring::npos ? text.size() : cut + (text[0] == L'"' ? 1 : 0);
        if (cut < text.size() && text[cut] == L' ') ++cut;
        starts.push_back(text.substr(cut));
    }
    return starts;
}

const wchar_t kMakerKey[] = L"SOFTWARE\\KORVELL";
const wchar_t kRecordKey[] = L"SOFTWARE\\KORVELL\\UpgradeAide";

SetupCopyGuard::SetupCopyGuard()
    : before_(CopyFolders()),
      makerKey_(KeyThere(kMakerKey)),
      record_(HKEY_LOCAL_MACHINE, kRecordKey, L"SetupCopy"),
      proofs_(HKEY_LOCAL_MACHINE, kRecordKey, L"SetupCopies") {}

SetupCopyGuard::~SetupCopyGuard() {
    for (const std::wstring& copy : CopyFolders())
        if (std::find(before_.begin(), before_.end(), copy) == before_.end()) bench::RemoveTree(copy);
    if (!makerKey_) {  // the helper made them for its record
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kRecordKey);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kMakerKey);
    }
}

bool RemoveWhenFree(const std::wstring& folder) {
    for (DWORD started = GetTickCount(); GetTickCount() - started < 10000; Sleep(50)) {
        bench::RemoveTree(folder);
        if (!bench::PathExists(folder)) return true;
    }
    return false;
}

std::wstring SampleFile(const wchar_t* name) { return bench::SampleFile(name); }

std::wstring SampleGuid() {
    wchar_t guid[64] = {};
    GetPrivateProfileStringW(L"MOXI", L"PRODUCT_GUID", L"", guid, 64, SampleFile(L"UpgradeMOXI.ini").c_str());
    return guid;
}

std::vector<std::wstring> SampleListNames(const wchar_t* list) {
    std::vector<std::wstring> names;
    std::string text = bench::ReadFileBytes(SampleFile(list));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        names.push_back(std::wstring(line.begin(), line.end()));
    }
    return names;
}

std::string Utf16Bytes(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}

FileGuard::FileGuard(const std::wstring& path)
    : path_(path), existed_(bench::PathExists(path)), bytes_(bench::ReadFileBytes(path)) {}

FileGuard::~FileGuard() {
    if (existed_)
        bench::WriteFileBytes(path_, bytes_);
    else if (bench::PathExists(path_))
        bench::RemoveTree(path_);
}

namespace {

struct Process {
    DWORD id;
    DWORD parent;
    std::wstring name;
};

std::vector<Process> Processes() {
    std::vector<Process> list;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return list;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        list.push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile});
    CloseHandle(snapshot);
    return list;
}

bool Ended(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

}  // namespace

HelperWatch WaitForHelper(DWORD timeoutMs) {
    struct Watched {
        HANDLE process;
        std::unique_ptr<bench::BoxRobot> robot;
    };
    std::map<DWORD, Watched> helpers;
    HelperWatch watch;
    DWORD started = GetTickCount();
    for (;;) {
        for (const Process& p : Processes()) {
            if (_wcsicmp(p.name.c_str(), L"UpgradeAide.exe") != 0 || helpers.count(p.id)) continue;
            HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, p.id);
            if (!process) continue;
            helpers[p.id] = Watched{process, std::unique_ptr<bench::BoxRobot>(new bench::BoxRobot(p.id, {}))};
        }
        watch.registered = bench::ReadValue(HKEY_LOCAL_MACHINE, kRunOnceKey, L"SetupMOXI").present;
        bool allEnded = true;
        for (auto& helper : helpers) allEnded = allEnded && Ended(helper.second.process);
        // The value is the helper's last step; without it, an ended helper failed.
        if (allEnded && (watch.registered || !helpers.empty())) break;
        if (GetTickCount() - started >= timeoutMs) break;
        Sleep(20);
    }
    // Read again: the helper may have written the value just before it ended.
    watch.registered = bench::ReadValue(HKEY_LOCAL_MACHINE, kRunOnceKey, L"SetupMOXI").present;
    watch.seen = !helpers.empty();
    for (auto& helper : helpers) {
        for (const bench::Box& box : helper.second.robot->Finish()) watch.boxes.push_back(box);
        CloseHandle(helper.second.process);
    }
    return watch;
}

WatchedRun RunWatchingChildren(const std::wstring& commandLine, const bench::RunOptions& options) {
    WatchedRun watched;
    watched.run = bench::Run(commandLine, options);
    if (!watched.run.started) return watched;
    for (const Process& p : Processes())
        if (p.parent == watched.run.processId && p.id != watched.run.processId) watched.children.push_back(p.name);
    return watched;
}

}  // namespace upgrade_path
