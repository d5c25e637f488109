// Floor 2 for the launcher: nothing but its imports. One function of each
// DLL the launcher imports is referenced, none is called.
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <wchar.h>

namespace {
void* volatile kept[] = {
    reinterpret_cast<void*>(&GetModuleFileNameW),       // kernel32
    reinterpret_cast<void*>(&MessageBoxW),              // user32
    reinterpret_cast<void*>(&RegOpenKeyExW),            // advapi32
    reinterpret_cast<void*>(&ShellExecuteW),            // shell32
    reinterpret_cast<void*>(&PathFileExistsW),          // shlwapi
    reinterpret_cast<void*>(&GetFileVersionInfoSizeW),  // version
    reinterpret_cast<void*>(&_wcsicmp),                 // msvcrt
};
}  // namespace

extern "C" void __stdcall FloorEntry() { ExitProcess(kept[0] ? 0 : 1); }
