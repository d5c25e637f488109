// The program's entry. No C runtime start-up: the launcher needs none, and
// leaving it out keeps the program small. The command-line text is cut
// from the process command line here.
#include "launcher.h"

#include <windows.h>

extern "C" void __stdcall LauncherEntry() {
    ExitProcess(static_cast<UINT>(LauncherMain(CutCommandLine(GetCommandLineW()))));
}
