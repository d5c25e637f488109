#include "system_dlls.h"

#include "bounded_text.h"
#include "medium_files.h"

// For the types of the functions only; nothing is imported from them.
#include <shlwapi.h>
#include <ntsecapi.h>
#include <sddl.h>

// Not in the platform's headers; only its type is taken.
extern "C" NTSTATUS NTAPI NtQuerySecurityObject(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, ULONG, PULONG);

namespace {

typedef BOOL(WINAPI* SetDefaultDllDirectoriesFunction)(DWORD);

// SetDefaultDllDirectories, and with it the LOAD_LIBRARY_SEARCH_* flags,
// exists from Windows 8 on and on Windows 7 with its loader update. A test
// build's entry asks for the road of a system without it.
bool g_withoutSearchFlags = false;

FARPROC SetDefaultDllDirectoriesAddress() {
    if (g_withoutSearchFlags) return NULL;
    return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
}

bool SearchFlagsAvailable() { return SetDefaultDllDirectoriesAddress() != NULL; }

// Where the search cannot be limited, a DLL that a system DLL loads by its
// bare name at run time is searched in the program's folder first. These
// are the ones that the calls of these programs (MessageBoxW, ShellExecuteW,
// SHGetFolderPathW, CommandLineToArgvW, the registry) are known to load so
// on Windows 7; each is loaded first from the system folder, and a later
// load by the same name finds it loaded and searches nothing. KnownDLLs
// (advapi32, gdi32, imm32, msctf, msvcrt, ole32, oleaut32, rpcrt4, sechost,
// shell32, shlwapi, user32, ...) need no entry: they are always mapped from
// the system's own copy; a name here that is one on some systems costs a
// load of the same copy. The list is the one 7-Zip preloads where
// SetDefaultDllDirectories is missing, uxtheme included for the console
// helper too, since it shows boxes.
const wchar_t* const kLoadedByName[] = {
    L"uxtheme.dll",    // user32 themes the first window of the process: every box
    L"dwmapi.dll",     // uxtheme and user32, for a box on the composited desktop
    L"oleacc.dll",     // user32 answers an accessibility client (a screen reader) reading a box
    L"cryptbase.dll",  // advapi32's random numbers, which COM and RPC ask for in ShellExecuteW
    L"propsys.dll",    // shell32's property system: ShellExecuteW's associations, the known folders
    L"apphelp.dll",    // the compatibility check of the process ShellExecuteW creates
    L"userenv.dll",    // shell32: profile folders and environment for SHGetFolderPathW, ShellExecuteW
    L"setupapi.dll",   // shell32 and the compatibility check, for device and drive facts
    L"clbcatq.dll",    // ole32's COM catalogue, at the first COM object of ShellExecuteW
    L"version.dll",    // shell32 and the compatibility check read the started file's version
};

enum Dll { kAdvapi32, kShell32, kShlwapi, kUser32, kNtdll, kDllCount };

const wchar_t* const kDllNames[kDllCount] = {
    L"advapi32.dll", L"shell32.dll", L"shlwapi.dll", L"user32.dll", L"ntdll.dll",
};

const NTSTATUS kProcedureNotFound = static_cast<NTSTATUS>(0xC000007A);

HMODULE g_loaded[kDllCount];

FARPROC Find(Dll dll, const char* name) {
    // Windows 8 and later (and Wine) export the registry and path functions
    // from kernelbase, which every process has loaded: nothing
    // new is loaded for them there.
    HMODULE kernelBase = GetModuleHandleW(L"kernelbase.dll");
    FARPROC found = kernelBase ? GetProcAddress(kernelBase, name) : NULL;
    if (found) return found;
    if (!g_loaded[dll]) g_loaded[dll] = LoadSystemLibrary(kDllNames[dll]);
    return g_loaded[dll] ? GetProcAddress(g_loaded[dll], name) : NULL;
}

}  // namespace

void RestrictDllSearch(DllSearch road) {
    g_withoutSearchFlags = road == DllSearch::kWithoutSearchFlags;
    FARPROC restrict = SetDefaultDllDirectoriesAddress();
    if (restrict)
        reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void*>(restrict))(
            LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetDllDirectoryW(L"");
    if (restrict) return;
    // A DLL missing from this system is simply not loaded.
    for (const wchar_t* name : kLoadedByName) LoadSystemLibrary(name);
}

HMODULE LoadSystemLibrary(const wchar_t* fileName) {
    if (SearchFlagsAvailable()) return LoadLibraryExW(fileName, NULL, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // The full path finds the DLL itself; the altered search order looks for
    // its dependencies in its own folder (the system folder) first.
    wchar_t system[MAX_PATH];
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    wchar_t path[MAX_PATH];
    if (length == 0 || length >= MAX_PATH || !FormatW(path, L"%s\\%s", system, fileName)) return NULL;
    return LoadLibraryExW(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE LoadLibraryAtPath(const wchar_t* absolutePath) {
    if (!IsFullyQualifiedPath(absolutePath)) return NULL;
    if (SearchFlagsAvailable())
        return LoadLibraryExW(absolutePath, NULL, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    return LoadLibraryExW(absolutePath, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// One line each: the DLL, the result type, the name, the parameters, the
// arguments, and the answer when the function cannot be had. The address is
// looked up at every call, which costs next to nothing against the call.
#define SYSTEM_CALL(dll, result, name, parameters, arguments, unavailable)                              \
    result sys::name parameters {                                                                       \
        auto function = reinterpret_cast<decltype(&::name)>(reinterpret_cast<void*>(Find(dll, #name))); \
        return function ? function arguments : unavailable;                                             \
    }

SYSTEM_CALL(kShlwapi, BOOL, PathFileExistsW, (LPCWSTR p), (p), FALSE)
SYSTEM_CALL(kShlwapi, BOOL, PathFileExistsA, (LPCSTR p), (p), FALSE)
SYSTEM_CALL(kShlwapi, BOOL, PathRemoveFileSpecW, (LPWSTR p), (p), FALSE)
SYSTEM_CALL(kAdvapi32, LSTATUS, RegOpenKeyExW, (HKEY r, LPCWSTR s, DWORD o, REGSAM a, PHKEY k), (r, s, o, a, k),
            ERROR_PROC_NOT_FOUND)
SYSTEM_CALL(kAdvapi32, LSTATUS, RegQueryValueExW, (HKEY k, LPCWSTR n, LPDWORD r, LPDWORD t, LPBYTE d, LPDWORD b),
            (k, n, r, t, d, b), ERROR_PROC_NOT_FOUND)
SYSTEM_CALL(kAdvapi32, LSTATUS, RegSetValueExW, (HKEY k, LPCWSTR n, DWORD r, DWORD t, const BYTE* d, DWORD b),
            (k, n, r, t, d, b), ERROR_PROC_NOT_FOUND)
SYSTEM_CALL(kAdvapi32, LSTATUS, RegCloseKey, (HKEY k), (k), ERROR_PROC_NOT_FOUND)
SYSTEM_CALL(kAdvapi32, LSTATUS, RegDeleteValueW, (HKEY k, LPCWSTR n), (k, n), ERROR_PROC_NOT_FOUND)
SYSTEM_CALL(kAdvapi32, LSTATUS, RegCreateKeyExW,
            (HKEY r, LPCWSTR s, DWORD z, LPWSTR c, DWORD o, REGSAM a, LPSECURITY_ATTRIBUTES t, PHKEY k, LPDWORD d),
            (r, s, z, c, o, a, t, k, d), ERROR_PROC_NOT_FOUND)
SYSTEM_CALL(kAdvapi32, BOOLEAN, SystemFunction036, (PVOID b, ULONG n), (b, n), FALSE)
SYSTEM_CALL(kAdvapi32, BOOL, ConvertStringSecurityDescriptorToSecurityDescriptorW,
            (LPCWSTR s, DWORD r, PSECURITY_DESCRIPTOR* d, PULONG n), (s, r, d, n), FALSE)
SYSTEM_CALL(kShell32, HRESULT, SHGetFolderPathW, (HWND o, int f, HANDLE t, DWORD g, LPWSTR p), (o, f, t, g, p), E_FAIL)
SYSTEM_CALL(kShell32, HINSTANCE, ShellExecuteW, (HWND o, LPCWSTR v, LPCWSTR f, LPCWSTR p, LPCWSTR d, INT s),
            (o, v, f, p, d, s), reinterpret_cast<HINSTANCE>(SE_ERR_DLLNOTFOUND))
SYSTEM_CALL(kShell32, LPWSTR*, CommandLineToArgvW, (LPCWSTR c, int* n), (c, n), NULL)
SYSTEM_CALL(kUser32, int, MessageBoxW, (HWND o, LPCWSTR t, LPCWSTR c, UINT y), (o, t, c, y), 0)
SYSTEM_CALL(kUser32, BOOL, EnumWindows, (WNDENUMPROC c, LPARAM p), (c, p), FALSE)
SYSTEM_CALL(kUser32, DWORD, GetWindowThreadProcessId, (HWND w, LPDWORD p), (w, p), 0)
SYSTEM_CALL(kUser32, int, GetClassNameW, (HWND w, LPWSTR n, int c), (w, n, c), 0)
SYSTEM_CALL(kUser32, BOOL, IsWindowVisible, (HWND w), (w), FALSE)
SYSTEM_CALL(kUser32, BOOL, IsWindow, (HWND w), (w), FALSE)
SYSTEM_CALL(kUser32, HWND, GetDlgItem, (HWND d, int i), (d, i), NULL)
SYSTEM_CALL(kUser32, LONG, GetWindowLongW, (HWND w, int i), (w, i), 0)
SYSTEM_CALL(kUser32, LRESULT, SendMessageTimeoutW, (HWND w, UINT m, WPARAM a, LPARAM b, UINT f, UINT t, PDWORD_PTR r),
            (w, m, a, b, f, t, r), 0)
SYSTEM_CALL(kUser32, BOOL, PostMessageW, (HWND w, UINT m, WPARAM a, LPARAM b), (w, m, a, b), FALSE)
SYSTEM_CALL(kNtdll, NTSTATUS, NtCreateFile,
            (PHANDLE f, ACCESS_MASK a, POBJECT_ATTRIBUTES t, PIO_STATUS_BLOCK i, PLARGE_INTEGER z, ULONG b, ULONG s,
             ULONG d, ULONG o, PVOID e, ULONG n),
            (f, a, t, i, z, b, s, d, o, e, n), kProcedureNotFound)
SYSTEM_CALL(kNtdll, NTSTATUS, NtQueryInformationFile,
            (HANDLE f, PIO_STATUS_BLOCK i, PVOID p, ULONG n, FILE_INFORMATION_CLASS k), (f, i, p, n, k),
            kProcedureNotFound)
SYSTEM_CALL(kNtdll, NTSTATUS, NtQuerySecurityObject,
            (HANDLE h, SECURITY_INFORMATION w, PSECURITY_DESCRIPTOR d, ULONG n, PULONG m), (h, w, d, n, m),
            kProcedureNotFound)
SYSTEM_CALL(kNtdll, ULONG, RtlNtStatusToDosError, (NTSTATUS s), (s), ERROR_PROC_NOT_FOUND)
