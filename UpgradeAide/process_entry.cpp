// The program's entry, without C runtime start-up. The arguments are split
// by the system's own rules and kept wide, so that a folder reaches the
// helper exactly as it was given.
#include "helper.h"

#include "system_dlls.h"

extern "C" void __stdcall HelperEntry() {
    RestrictDllSearch();  // before anything can load a DLL
    int count = 0;
    LPWSTR* args = sys::CommandLineToArgvW(GetCommandLineW(), &count);
    int exitCode = -1;
    if (args) exitCode = HelperMain(count - 1, args + 1);
    LocalFree(args);
    ExitProcess(static_cast<UINT>(exitCode));
}
