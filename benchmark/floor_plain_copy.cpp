// The floor of the helper's setup copy: the plainest program that does the
// copy's job, with no check of any kind. It imports kernel32 alone and loads
// shell32 as the helper does, takes its first argument (the setup folder)
// from shell32's CommandLineToArgvW, removes the copy its last run made
// (named in <SystemRoot>\Temp\PlainCopy.last) with FindFirstFileW,
// DeleteFileW and RemoveDirectoryW, and copies the setup folder, but the
// launcher, its log and the upgrade folder at its top, with CopyFileW into
// a new folder <SystemRoot>\Temp\PlainCopy-<the performance counter>, which it names
// there for its next run. Exit code 1, the helper's on success.
#include <windows.h>

namespace {

typedef LPWSTR*(WINAPI* SplitFunction)(LPCWSTR, int*);

// A path grows by a name as the walk goes down and shrinks again: one
// buffer for each of the two trees.
struct Path {
    wchar_t text[1024];
    size_t length;

    bool Set(const wchar_t* from) {
        length = 0;
        return Add(from);
    }
    // Appends "\<name>" (no second separator after one); false when it does not fit.
    bool Push(const wchar_t* name) {
        if (length > 0 && text[length - 1] != L'\\') {
            if (length + 1 >= 1024) return false;
            text[length++] = L'\\';
        }
        return Add(name);
    }
    void Cut(size_t at) { text[length = at] = 0; }

private:
    bool Add(const wchar_t* name) {
        for (; *name; ++name) {
            if (length + 1 >= 1024) return false;
            text[length++] = *name;
        }
        text[length] = 0;
        return true;
    }
};

Path gSource, gTarget;

bool IsDots(const wchar_t* name) { return name[0] == L'.' && (!name[1] || (name[1] == L'.' && !name[2])); }

bool Is(const wchar_t* a, const wchar_t* b) { return lstrcmpiW(a, b) == 0; }

// Removes the folder at gTarget with everything in it.
void RemoveTree() {
    const size_t at = gTarget.length;
    WIN32_FIND_DATAW found;
    HANDLE search = gTarget.Push(L"*") ? FindFirstFileW(gTarget.text, &found) : INVALID_HANDLE_VALUE;
    gTarget.Cut(at);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (IsDots(found.cFileName) || !gTarget.Push(found.cFileName)) continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree();
            else
                DeleteFileW(gTarget.text);
            gTarget.Cut(at);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(gTarget.text);
}

// Copies the folder at gSource into a new folder at gTarget.
bool CopyTree(bool top) {
    if (!CreateDirectoryW(gTarget.text, NULL)) return false;
    const size_t from = gSource.length, to = gTarget.length;
    WIN32_FIND_DATAW found;
    HANDLE search = gSource.Push(L"*") ? FindFirstFileW(gSource.text, &found) : INVALID_HANDLE_VALUE;
    gSource.Cut(from);
    if (search == INVALID_HANDLE_VALUE) return true;
    bool copied = true;
    do {
        const wchar_t* name = found.cFileName;
        if (IsDots(name) ||
            (top && (Is(name, L"UpgradeMOXI.exe") || Is(name, L"UpgradeMOXI.log") || Is(name, L"Upgrade"))))
            continue;
        copied = gSource.Push(name) && gTarget.Push(name) &&
                 ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? CopyTree(false)
                                                                      : CopyFileW(gSource.text, gTarget.text, TRUE));
        gSource.Cut(from);
        gTarget.Cut(to);
    } while (copied && FindNextFileW(search, &found));
    FindClose(search);
    return copied;
}

int Run() {
    HMODULE shell32 = LoadLibraryExW(L"shell32.dll", NULL, LOAD_LIBRARY_SEARCH_SYSTEM32);
    SplitFunction split =
        shell32
            ? reinterpret_cast<SplitFunction>(reinterpret_cast<void*>(GetProcAddress(shell32, "CommandLineToArgvW")))
            : NULL;
    int count = 0;
    LPWSTR* args = split ? split(GetCommandLineW(), &count) : NULL;
    if (!args || count < 2) return -1;

    static wchar_t windows[MAX_PATH], record[MAX_PATH + 32];
    const UINT n = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || !gTarget.Set(windows) || !gTarget.Push(L"Temp")) return -1;
    if (!gTarget.Push(L"PlainCopy.last")) return -1;
    lstrcpyW(record, gTarget.text);

    HANDLE file = CreateFileW(record, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD got = 0;
        if (ReadFile(file, gTarget.text, sizeof(gTarget.text) - sizeof(wchar_t), &got, NULL) && got) {
            gTarget.Cut(got / sizeof(wchar_t));
            RemoveTree();
        }
        CloseHandle(file);
    }

    wchar_t name[32] = L"PlainCopy-";
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    ULONGLONG tick = static_cast<ULONGLONG>(now.QuadPart);
    for (int i = 25; i >= 10; --i, tick >>= 4) name[i] = L"0123456789abcdef"[tick & 15];
    name[26] = 0;
    gTarget.Set(windows);
    if (!gTarget.Push(L"Temp") || !gTarget.Push(name) || !gSource.Set(args[1]) || !CopyTree(true)) return -1;

    file = CreateFileW(record, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return -1;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, gTarget.text, static_cast<DWORD>(gTarget.length * sizeof(wchar_t)), &written, NULL) != FALSE;
    CloseHandle(file);
    return ok ? 1 : -1;
}

}  // namespace

extern "C" void __stdcall FloorEntry() { ExitProcess(static_cast<UINT>(Run())); }
