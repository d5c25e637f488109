#include "program_file.h"

#include "system_dlls.h"

bool ProgramFileExists(const wchar_t* path) {
    if (!sys::PathFileExistsW(path)) return false;
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
