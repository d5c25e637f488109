// The program's entry, without C runtime start-up. The command-line text
// is cut from the process command line as the launcher cuts its own.
#include "deploy.h"

#include "system_dlls.h"

extern "C" void __stdcall DeployEntry() {
    RestrictDllSearch();  // before anything can load a DLL
    // No system box ("insert a disk", a crash report) may wait for someone
    // at a PC where nobody is; the programs started inherit this.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ExitProcess(DeployMain(CutCommandLine(GetCommandLineW())));
}
