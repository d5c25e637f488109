// The deployment runner as it runs where SetDefaultDllDirectories is
// missing (Windows 7 without its loader update): the shipped runner with an
// entry that asks for that road, for the planting tests.
#include "deploy.h"

#include "system_dlls.h"

extern "C" void __stdcall DeployEntry() {
    RestrictDllSearch(DllSearch::kWithoutSearchFlags);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ExitProcess(DeployMain(CutCommandLine(GetCommandLineW())));
}
