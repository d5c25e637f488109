// The program's entry. No C runtime start-up: the launcher needs none, and
// leaving it out keeps the program small. The command-line text is cut
// from the process command line here.
#include "launcher.h"

#include "system_dlls.h"

extern "C" void __stdcall LauncherEntry() {
    RestrictDllSearch();  // before anything can load a DLL
    ExitProcess(static_cast<UINT>(LauncherMain(CutCommandLine(GetCommandLineW()))));
}
