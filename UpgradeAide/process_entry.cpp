// The program's entry, without C runtime start-up. The arguments are split
// by the system's own rules and kept wide, so that a folder reaches the
// helper exactly as it was given.
#include "helper.h"

#include "scoped_handles.h"
#include "system_dlls.h"

namespace {

int Run() {
    int count = 0;
    const LocalMemory args(sys::CommandLineToArgvW(GetCommandLineW(), &count));
    if (!args.valid()) return -1;
    return HelperMain(count - 1, static_cast<LPWSTR*>(args.get()) + 1, SystemRandom);
}

}  // namespace

extern "C" void __stdcall HelperEntry() {
    RestrictDllSearch();  // before anything can load a DLL
    ExitProcess(static_cast<UINT>(Run()));
}
