#include "deploy_support.h"

#include <tlhelp32.h>

#include <algorithm>

namespace deploy_tests {

namespace {

const wchar_t kFamilyBDevice[] = L"SYSTEM\\CurrentControlSet\\Enum\\ACPI\\KRV3317";

std::wstring WindowsFolder() {
    wchar_t windows[MAX_PATH] = {};
    GetSystemWindowsDirectoryW(windows, MAX_PATH);
    return windows;
}

// What an earlier test of this machine, or this one, left of the runner.
void RemoveRunnerState() {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kRecordKey);
    if (bench::PathExists(StateFolder())) bench::RemoveTree(StateFolder());
}

bool ReadRaw(const wchar_t* name, DWORD* type, std::string* data) {
    const bench::RegistryValue value = bench::ReadValue(HKEY_LOCAL_MACHINE, kRecordKey, name);
    *type = value.type;
    *data = value.data;
    return value.present;
}

std::wstring WideOf(const std::string& bytes) {
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) memcpy(&text[0], bytes.data(), text.size() * sizeof(wchar_t));
    return text;
}

}  // namespace

std::wstring StateFolder() { return WindowsFolder() + L"\\Logs\\KORVELL"; }
std::wstring LogFile() { return StateFolder() + L"\\UpgradeDeploy.log"; }
std::wstring KeptRunner() { return StateFolder() + L"\\UpgradeDeploy.exe"; }
std::wstring MakerFolder() { return bench::ProgramFiles() + L"\\KORVELL"; }
std::wstring PackageFolder() { return MakerFolder() + L"\\KORVELLTessaline"; }

Pc::Pc(const std::wstring& installed)
    : guid_(upgrade_path::SampleGuid()), runOnce_(HKEY_LOCAL_MACHINE, kRunOnceKey, L"SetupMOXI") {
    RemoveRunnerState();
    device_.reset(new bench::ScopedKey(HKEY_LOCAL_MACHINE, kFamilyBDevice));
    maker_.reset(new bench::ScopedFolder(MakerFolder()));
    if (!installed.empty()) {
        product_.reset(new bench::ScopedKey(HKEY_LOCAL_MACHINE, UninstallKey()));
        product_->SetString(L"DisplayVersion", installed);
        CreateDirectoryW(PackageFolder().c_str(), NULL);
    }
}

Pc::~Pc() {
    RemoveRunnerState();
    // A fresh install's own record.
    if (!product_) RegDeleteKeyW(HKEY_LOCAL_MACHINE, UninstallKey().c_str());
}

std::wstring Pc::Installed() const {
    const bench::RegistryValue value = bench::ReadValue(HKEY_LOCAL_MACHINE, UninstallKey(), L"DisplayVersion");
    if (!value.present) return std::wstring();
    std::wstring text = WideOf(value.data);
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
}

void AddDeployMedium(bench::Medium& medium) {
    medium.AddSampleMedium();
    medium.AddDeploymentRunner();
}

bench::RunResult RunAsDeploymentTool(const std::wstring& runner, const std::wstring& args,
                                     const bench::RunOptions& extra) {
    bench::RunOptions options = extra;
    options.detached = true;
    options.captureStdout = true;
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    options.currentFolder = system;
    std::wstring line = L"\"" + runner + L"\"";
    if (!args.empty()) line += L" " + args;
    return bench::Run(line, options);
}

bool RecordPresent() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::wstring RecordText(const wchar_t* name) {
    DWORD type = 0;
    std::string data;
    if (!ReadRaw(name, &type, &data) || type != REG_SZ) return std::wstring();
    std::wstring text = WideOf(data);
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
}

DWORD RecordNumber(const wchar_t* name) {
    DWORD type = 0;
    std::string data;
    if (!ReadRaw(name, &type, &data) || type != REG_DWORD || data.size() != sizeof(DWORD)) return 0xFFFFFFFF;
    DWORD number = 0;
    memcpy(&number, data.data(), sizeof(number));
    return number;
}

std::vector<std::wstring> RecordLines(const wchar_t* name) {
    DWORD type = 0;
    std::string data;
    std::vector<std::wstring> lines;
    if (!ReadRaw(name, &type, &data) || type != REG_MULTI_SZ) return lines;
    const std::wstring all = WideOf(data);
    for (size_t at = 0; at < all.size() && all[at];) {
        const size_t end = all.find(L'\0', at);
        lines.push_back(all.substr(at, end - at));
        if (end == std::wstring::npos) break;
        at = end + 1;
    }
    return lines;
}

std::wstring RegisteredCommand() {
    const bench::RegistryValue value = bench::ReadValue(HKEY_LOCAL_MACHINE, kRunOnceKey, L"SetupMOXI");
    std::wstring text = WideOf(value.data);
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
}

std::vector<std::string> LogLines() {
    std::string bytes = bench::ReadFileBytes(LogFile());
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    return bench::CrLfLines(bytes);
}

std::vector<std::wstring> RunningOf(const std::vector<std::wstring>& names) {
    std::vector<std::wstring> running;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return running;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        for (const std::wstring& name : names)
            if (_wcsicmp(entry.szExeFile, name.c_str()) == 0) running.push_back(entry.szExeFile);
    CloseHandle(snapshot);
    return running;
}

}  // namespace deploy_tests
