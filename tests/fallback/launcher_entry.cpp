// The launcher as it runs where SetDefaultDllDirectories is missing
// (Windows 7 without its loader update): the shipped launcher with an entry
// that asks for that road, for the planting tests.
#include "launcher.h"

#include "system_dlls.h"

extern "C" void __stdcall LauncherEntry() {
    RestrictDllSearch(DllSearch::kWithoutSearchFlags);
    ExitProcess(static_cast<UINT>(LauncherMain(CutCommandLine(GetCommandLineW()))));
}
