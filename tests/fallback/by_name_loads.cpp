// Stands for the system DLLs of a system without SetDefaultDllDirectories
// (Windows 7 without its loader update): after the programs' own
// RestrictDllSearch, asked for that road, it loads each DLL named on
// its command line by bare name, as user32 or shell32 load DLLs at run
// time there. Exit code: the number of names that did not load.
#include <windows.h>

#include "system_dlls.h"

int wmain(int argc, wchar_t** argv) {
    RestrictDllSearch(DllSearch::kWithoutSearchFlags);
    int failed = 0;
    for (int i = 1; i < argc; ++i)
        if (!LoadLibraryW(argv[i])) ++failed;
    return failed;
}
