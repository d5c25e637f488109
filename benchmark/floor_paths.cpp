// Floor 3: nothing but the DLL loading of a program that imports kernel32
// alone: every later load from the system folder only, then the DLLs its
// run needs, from there. FLOOR_DLL_1 and FLOOR_DLL_2 name them.
#include <windows.h>

extern "C" void __stdcall FloorEntry() {
    bool loaded = SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) &&
                  LoadLibraryExW(FLOOR_DLL_1, NULL, LOAD_LIBRARY_SEARCH_SYSTEM32) &&
                  LoadLibraryExW(FLOOR_DLL_2, NULL, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ExitProcess(loaded ? 0 : 1);
}
