// Every system DLL beyond kernel32, loaded from the system folder only and
// only when a run first needs it.
//
// Both programs run elevated from folders anyone may have written to. A DLL
// planted beside a program, in its current folder or on PATH must never
// run inside it, so each program imports kernel32 alone at load time, its
// entry calls RestrictDllSearch() before anything else, and the functions
// of the other system DLLs are reached through the sys:: calls below. The
// programs link no other import library: a direct call would not link.
#pragma once

#include <windows.h>
#include <winternl.h>
#include <shellapi.h>
#include <shlobj.h>

// Limits the DLL search of the process to the system folder
// (SetDefaultDllDirectories) and takes the current folder out of it
// (SetDllDirectoryW with the empty text). Where SetDefaultDllDirectories is
// missing (Windows 7 without its loader update), every later load names
// the DLL by its full path in the system folder instead, and the DLLs that
// system DLLs load by bare name for the calls below are loaded here, from
// the system folder, before anything else can load them from elsewhere.
// The test builds of the programs take the second road on any system, by
// their own entries.
enum class DllSearch { kAsTheSystemAllows, kWithoutSearchFlags };
void RestrictDllSearch(DllSearch road = DllSearch::kAsTheSystemAllows);

// Loads a system DLL by its file name (e.g. L"version.dll") so that it can
// resolve only in the system folder, its own dependencies as well. Null
// when it cannot be loaded.
HMODULE LoadSystemLibrary(const wchar_t* fileName);

// Loads the DLL at `absolutePath`; its own dependencies are searched in its
// folder and in the system folder, never in the current folder. Null when
// it cannot be loaded (a relative path is refused).
HMODULE LoadLibraryAtPath(const wchar_t* absolutePath);

// The platform's own functions, resolved on first use: from kernelbase,
// which every process has loaded, where it exports the function (Windows 8
// and later, Wine: the path and registry functions), else from
// the DLL named above each group, loaded from the system folder. A
// function that cannot be resolved answers as the platform does for a
// failure of its kind (no file, no key, no box, no start), so every
// caller's failure road covers it.
namespace sys {

// shlwapi
BOOL PathFileExistsW(LPCWSTR path);
BOOL PathFileExistsA(LPCSTR path);
BOOL PathRemoveFileSpecW(LPWSTR path);

// advapi32
LSTATUS RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY key);
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD bytes);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD bytes);
LSTATUS RegCloseKey(HKEY key);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name);
LSTATUS RegCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                        LPSECURITY_ATTRIBUTES security, PHKEY key, LPDWORD disposition);
// The system's generator of random bytes (RtlGenRandom).
BOOLEAN SystemFunction036(PVOID buffer, ULONG length);
// The descriptor is LocalAlloc'ed: LocalFree it.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR sddl, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor, PULONG size);

// shell32
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder, INT show);
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count);

// user32
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// The deployment runner's reading and answering of other processes' boxes.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM param);
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);
int GetClassNameW(HWND window, LPWSTR name, int capacity);
BOOL IsWindowVisible(HWND window);
BOOL IsWindow(HWND window);
HWND GetDlgItem(HWND dialog, int id);
LONG GetWindowLongW(HWND window, int index);
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            PDWORD_PTR result);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ntdll, which every process has loaded: the helper opens what lies in a
// folder relative to the folder's handle, and asks the file system what an
// open handle is. Unavailable: STATUS_PROCEDURE_NOT_FOUND.
NTSTATUS NtCreateFile(PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, PIO_STATUS_BLOCK io,
                      PLARGE_INTEGER allocation, ULONG fileAttributes, ULONG share, ULONG disposition, ULONG options,
                      PVOID ea, ULONG eaLength);
NTSTATUS NtQueryInformationFile(HANDLE file, PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                                FILE_INFORMATION_CLASS kind);
NTSTATUS NtQuerySecurityObject(HANDLE object, SECURITY_INFORMATION wanted, PSECURITY_DESCRIPTOR descriptor,
                               ULONG length, PULONG needed);
// The Windows error of a status (ERROR_MR_MID_NOT_FOUND for one it does not
// know); ERROR_PROC_NOT_FOUND when unavailable.
ULONG RtlNtStatusToDosError(NTSTATUS status);

}  // namespace sys
