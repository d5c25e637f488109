// The entry of a test build of the helper whose copy folders are named from
// a count instead of the system's generator: the n-th name a run draws is
// <SystemRoot>\Temp\KorvellSetup-<n as 16 hexadecimal digits>, so that a
// test can take that name first. Everything else is the shipped helper's.
#include "helper.h"

#include "system_dlls.h"

namespace {

bool CountedRandom(void* bytes, unsigned long count) {
    static unsigned int drawn = 0;
    unsigned int* words = static_cast<unsigned int*>(bytes);
    if (count != 2 * sizeof(unsigned int)) return false;
    words[0] = 0;
    words[1] = ++drawn;
    return true;
}

}  // namespace

extern "C" void __stdcall HelperEntry() {
    RestrictDllSearch();
    ExitProcess(static_cast<UINT>(HelperMain(GetCommandLineW(), CountedRandom)));
}
