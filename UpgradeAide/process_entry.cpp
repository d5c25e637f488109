// The program's entry, without C runtime start-up. The helper reads its
// own command line, kept wide, so that a folder reaches it exactly as it
// was given.
#include "helper.h"

#include "system_dlls.h"

extern "C" void __stdcall HelperEntry() {
    RestrictDllSearch();  // before anything can load a DLL
    ExitProcess(static_cast<UINT>(HelperMain(GetCommandLineW(), SystemRandom)));
}
