// Floor 2 for the helper: nothing but its imports. One function of each
// DLL the helper imports is referenced, none is called.
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

namespace {
void* volatile kept[] = {
    reinterpret_cast<void*>(&GetModuleFileNameW),  // kernel32
    reinterpret_cast<void*>(&MessageBoxW),         // user32
    reinterpret_cast<void*>(&RegOpenKeyExW),       // advapi32
    reinterpret_cast<void*>(&CommandLineToArgvW),  // shell32
    reinterpret_cast<void*>(&PathFileExistsW),     // shlwapi
};
}  // namespace

extern "C" void __stdcall FloorEntry() { ExitProcess(kept[0] ? 0 : 1); }
