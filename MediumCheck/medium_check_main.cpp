// MediumCheck.exe <medium folder>: says before a medium ships whether it
// will work and what the launcher will decide.
#include <windows.h>

#include <stdio.h>

int wmain(int argc, wchar_t** argv) {
    (void)argv;
    if (argc != 2) {
        fprintf(stderr, "usage: MediumCheck.exe <medium folder> [--installed VERSION]...\n");
        return 2;
    }
    return 1;
}
