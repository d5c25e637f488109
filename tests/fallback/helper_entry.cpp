// The helper as it runs where SetDefaultDllDirectories is missing (Windows 7
// without its loader update): the shipped helper with an entry that asks
// for that road, for the planting tests.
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
    RestrictDllSearch(DllSearch::kWithoutSearchFlags);
    ExitProcess(static_cast<UINT>(Run()));
}
