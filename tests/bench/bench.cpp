// Paths, scratch folders, files, registry keys and folders of the bench.
#include "bench.h"

#include "bench_paths.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <map>

namespace bench {

std::wstring WindowsPath(const char* unixPath) {
    // Wine maps the Unix root to drive Z:.
    std::wstring path = L"Z:";
    int length = MultiByteToWideChar(CP_UTF8, 0, unixPath, -1, NULL, 0);
    std::wstring wide(length > 0 ? static_cast<size_t>(length) - 1 : 0, L'\0');
    if (length > 1) MultiByteToWideChar(CP_UTF8, 0, unixPath, -1, &wide[0], length);
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    return path + wide;
}

std::wstring LauncherExe() { return WindowsPath(BENCH_LAUNCHER_EXE); }
std::wstring HelperExe() { return WindowsPath(BENCH_HELPER_EXE); }
std::wstring CheckerExe() { return WindowsPath(BENCH_CHECKER_EXE); }
std::wstring ReferenceRemovalLibrary() { return WindowsPath(BENCH_PURGEKIT_DLL); }

std::wstring SampleFile(const wchar_t* name) { return WindowsPath(BENCH_SAMPLE_DIR) + L"\\" + name; }

std::wstring FixturePath(const wchar_t* name) { return WindowsPath(BENCH_FIXTURE_DIR) + L"\\" + name; }

std::wstring ProgramFiles() {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(NULL, CSIDL_PROGRAM_FILES, NULL, 0, path))) ADD_FAILURE() << "no Program Files folder";
    return path;
}

// ---------------------------------------------------------------- scratch folders
namespace {

const wchar_t kScratchRoot[] = L"C:\\bench";

// Removes each test's scratch folder when the test ends, whatever its outcome.
class ScratchCleaner : public testing::EmptyTestEventListener {
public:
    std::map<std::wstring, std::wstring> folders;  // test name -> folder

    void OnTestEnd(const testing::TestInfo& test) override { RemoveFor(Key(&test)); }
    void OnTestProgramEnd(const testing::UnitTest&) override {
        while (!folders.empty()) RemoveFor(folders.begin()->first);
    }

    static std::wstring Key(const testing::TestInfo* test) {
        if (!test) return L"bench";
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        std::wstring key;
        // Letters, digits and '-' only: a dot in a scratch path would change
        // what "everything from the last dot" means for a program in it.
        for (char c : name)
            key += (isalnum(static_cast<unsigned char>(c)) || c == '_') ? static_cast<wchar_t>(c) : L'-';
        return key;
    }

private:
    void RemoveFor(const std::wstring& key) {
        auto found = folders.find(key);
        if (found == folders.end()) return;
        RemoveTree(found->second);
        folders.erase(found);
        RemoveDirectoryW(kScratchRoot);  // only when nothing else is left in it
    }
};

ScratchCleaner* Cleaner() {
    static ScratchCleaner* cleaner = [] {
        auto* fresh = new ScratchCleaner;  // owned by GoogleTest from here on
        testing::UnitTest::GetInstance()->listeners().Append(fresh);
        return fresh;
    }();
    return cleaner;
}

}  // namespace

std::wstring ScratchFolder() {
    ScratchCleaner* cleaner = Cleaner();
    std::wstring key = ScratchCleaner::Key(testing::UnitTest::GetInstance()->current_test_info());
    auto known = cleaner->folders.find(key);
    if (known != cleaner->folders.end()) return known->second;

    std::wstring folder = std::wstring(kScratchRoot) + L"\\" + key;
    RemoveTree(folder);  // left over by a run that did not get to its end
    CreateDirectoryW(kScratchRoot, NULL);
    if (!CreateDirectoryW(folder.c_str(), NULL))
        ADD_FAILURE() << "cannot create " << Utf8(folder) << ": error " << GetLastError();
    cleaner->folders[key] = folder;
    return folder;
}

// ---------------------------------------------------------------- files
namespace {

// A path as the file functions take it: in the extended-length form when
// it is too long for the ordinary one, so that the bench can make and
// remove what lies beyond the programs' own limits.
std::wstring Os(const std::wstring& path) {
    const bool drive = path.size() > 2 && path[1] == L':' && path[2] == L'\\';
    return drive && path.size() >= MAX_PATH - 12 ? L"\\\\?\\" + path : path;
}

}  // namespace

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(Os(path).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot create " << Utf8(path) << ": error " << GetLastError();
        return;
    }
    DWORD written = 0;
    if (!bytes.empty() &&
        (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL) || written != bytes.size()))
        ADD_FAILURE() << "cannot write " << Utf8(path);
    CloseHandle(file);
}

std::string ReadFileBytes(const std::wstring& path) {
    HANDLE file = CreateFileW(Os(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &got, NULL) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

bool PathExists(const std::wstring& path) { return GetFileAttributesW(Os(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

void CopyFileTo(const std::wstring& from, const std::wstring& to) {
    if (!CopyFileW(Os(from).c_str(), Os(to).c_str(), FALSE))
        ADD_FAILURE() << "cannot copy " << Utf8(from) << " to " << Utf8(to) << ": error " << GetLastError();
}

void RemoveTree(const std::wstring& path) {
    const std::wstring os = Os(path);
    DWORD attributes = GetFileAttributesW(os.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(os.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(os.c_str());
        return;
    }
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((os + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name);
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(os.c_str());
}

bool WaitForPath(const std::wstring& path, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        if (PathExists(path)) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(50);
    }
}

const wchar_t* const kPlantedDllNames[] = {
    L"version", L"shlwapi",  L"shell32", L"msvcrt",  L"user32",   L"advapi32", L"shcore",  L"uxtheme",
    L"gdi32",   L"comctl32", L"imm32",   L"sechost", L"ucrtbase", L"ole32",    L"combase", L"rpcrt4",
};
const size_t kPlantedDllCount = sizeof(kPlantedDllNames) / sizeof(kPlantedDllNames[0]);

void PlantDlls(const std::wstring& folder) {
    for (size_t i = 0; i < kPlantedDllCount; ++i)
        CopyFileTo(FixturePath(L"planted.dll"), folder + L"\\" + kPlantedDllNames[i] + L".dll");
}

std::vector<std::wstring> LoadedPlantedDlls(const std::wstring& folder) {
    std::vector<std::wstring> loaded;
    for (size_t i = 0; i < kPlantedDllCount; ++i)
        if (PathExists(folder + L"\\" + kPlantedDllNames[i] + L".dll.loaded")) loaded.push_back(kPlantedDllNames[i]);
    return loaded;
}

std::wstring NativeFirstOverrides() {
    std::wstring names;
    for (size_t i = 0; i < kPlantedDllCount; ++i) names += (i ? L"," : L"") + std::wstring(kPlantedDllNames[i]);
    return L"WINEDLLOVERRIDES=" + names + L"=n,b";
}

std::string TraceBytes(const std::wstring& text, UINT codePage) {
    std::string bytes;
    for (wchar_t c : text) {
        char narrow[8];
        wchar_t back[4];
        int n = WideCharToMultiByte(codePage, 0, &c, 1, narrow, sizeof(narrow), NULL, NULL);
        int m = n > 0 ? MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, narrow, n, back, 4) : 0;
        if (m == 1 && back[0] == c)
            bytes.append(narrow, static_cast<size_t>(n));
        else
            bytes.push_back('?');
    }
    return bytes;
}

std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start) + " (no line end)");
    return lines;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), NULL, 0, NULL, NULL);
    std::string bytes(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], length, NULL, NULL);
    return bytes;
}

// ---------------------------------------------------------------- folders
ScopedFolder::ScopedFolder(const std::wstring& path) : path_(path) {
    while (path_.size() > 3 && path_.back() == L'\\') path_.pop_back();
    // Every folder from the drive down, creating those that are missing.
    for (size_t at = path_.find(L'\\', 3);; at = path_.find(L'\\', at + 1)) {
        std::wstring part = path_.substr(0, at);
        if (!PathExists(part)) {
            if (!CreateDirectoryW(part.c_str(), NULL)) {
                ADD_FAILURE() << "cannot create " << Utf8(part) << ": error " << GetLastError();
                break;
            }
            if (createdTop_.empty()) createdTop_ = part;
        }
        if (at == std::wstring::npos) break;
    }
    DWORD attributes = GetFileAttributesW(path_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        ADD_FAILURE() << Utf8(path_) << " is no folder";
}

ScopedFolder::~ScopedFolder() {
    if (!createdTop_.empty()) RemoveTree(createdTop_);
}

// ---------------------------------------------------------------- registry keys
namespace {

bool KeyExists(HKEY root, const std::wstring& path, REGSAM view) {
    HKEY key;
    LONG result = RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | view, &key);
    if (result == ERROR_SUCCESS) RegCloseKey(key);
    // A key that refuses us is there all the same.
    return result == ERROR_SUCCESS || result == ERROR_ACCESS_DENIED;
}

}  // namespace

RegistryValue ReadValue(HKEY key, const wchar_t* name) {
    RegistryValue value;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, NULL, &value.type, NULL, &size) != ERROR_SUCCESS) return value;
    value.data.resize(size);
    value.present = RegQueryValueExW(key, name, NULL, &value.type,
                                     size ? reinterpret_cast<BYTE*>(&value.data[0]) : NULL, &size) == ERROR_SUCCESS;
    value.data.resize(value.present ? size : 0);
    return value;
}

RegistryValue ReadValue(HKEY root, const std::wstring& path, const wchar_t* name, REGSAM view) {
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return RegistryValue();
    RegistryValue value = ReadValue(key, name);
    RegCloseKey(key);
    return value;
}

void RestoreValue(HKEY key, const wchar_t* name, const RegistryValue& saved) {
    if (saved.present)
        RegSetValueExW(key, name, 0, saved.type, reinterpret_cast<const BYTE*>(saved.data.data()),
                       static_cast<DWORD>(saved.data.size()));
    else
        RegDeleteValueW(key, name);
}

ValueGuard::ValueGuard(HKEY root, const std::wstring& path, const wchar_t* name, REGSAM view)
    : root_(root), path_(path), name_(name ? name : L""), view_(view), saved_(ReadValue(root, path, name, view)) {}

ValueGuard::~ValueGuard() {
    HKEY key;
    LONG opened = saved_.present
                      ? RegCreateKeyExW(root_, path_.c_str(), 0, NULL, 0, KEY_SET_VALUE | view_, NULL, &key, NULL)
                      : RegOpenKeyExW(root_, path_.c_str(), 0, KEY_SET_VALUE | view_, &key);
    if (opened != ERROR_SUCCESS) return;
    RestoreValue(key, name_.c_str(), saved_);
    RegCloseKey(key);
}

ScopedKey::ScopedKey(HKEY root, const std::wstring& path, REGSAM view)
    : root_(root), path_(path), view_(view), key_(NULL) {
    for (size_t at = path_.find(L'\\');; at = path_.find(L'\\', at + 1)) {
        std::wstring part = path_.substr(0, at);
        if (!KeyExists(root_, part, view_)) {
            createdTop_ = part;
            break;
        }
        if (at == std::wstring::npos) break;
    }
    LONG result = RegCreateKeyExW(root_, path_.c_str(), 0, NULL, 0, KEY_ALL_ACCESS | view_, NULL, &key_, NULL);
    if (result != ERROR_SUCCESS) {
        key_ = NULL;
        createdTop_.clear();
        ADD_FAILURE() << "cannot create key " << Utf8(path_) << ": error " << result;
    }
}

ScopedKey::~ScopedKey() {
    if (!key_) return;
    if (createdTop_.empty()) {
        // The key was there before: only what this object changed goes back.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) RestoreValue(key_, it->name.c_str(), it->value);
        RegCloseKey(key_);
        return;
    }
    // A test may have taken every right away from the key (our handle keeps
    // its own); give them back so that the key can go.
    SECURITY_DESCRIPTOR open;
    InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&open, TRUE, NULL, FALSE);
    RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, &open);
    RegCloseKey(key_);

    HKEY top;
    if (RegOpenKeyExW(root_, createdTop_.c_str(), 0, KEY_ALL_ACCESS | view_, &top) == ERROR_SUCCESS) {
        RegDeleteTreeW(top, NULL);
        RegCloseKey(top);
    }
    LONG result = RegDeleteKeyExW(root_, createdTop_.c_str(), view_, 0);
    if (result != ERROR_SUCCESS) ADD_FAILURE() << "cannot remove key " << Utf8(createdTop_) << ": error " << result;
}

void ScopedKey::Remember(const wchar_t* name) {
    if (!createdTop_.empty() || !key_) return;
    std::wstring valueName = name ? name : L"";
    for (const SavedValue& value : saved_)
        if (value.name == valueName) return;
    saved_.push_back({valueName, ReadValue(key_, name)});
}

void ScopedKey::SetString(const wchar_t* name, const std::wstring& value) {
    SetBytes(name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void ScopedKey::SetBytes(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    if (!key_) return;
    Remember(name);
    LONG result = RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size);
    if (result != ERROR_SUCCESS)
        ADD_FAILURE() << "cannot set value " << Utf8(name ? name : L"") << ": error " << result;
}

}  // namespace bench
