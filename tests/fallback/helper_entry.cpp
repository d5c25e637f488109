// The helper as it runs where SetDefaultDllDirectories is missing (Windows 7
// without its loader update): the shipped helper with an entry that asks
// for that road, for the planting tests.
#include "helper.h"

#include "system_dlls.h"

extern "C" void __stdcall HelperEntry() {
    RestrictDllSearch(DllSearch::kWithoutSearchFlags);
    ExitProcess(static_cast<UINT>(HelperMain(GetCommandLineW(), SystemRandom)));
}
