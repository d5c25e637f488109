#include "launcher.h"

#include "debug_trace.h"

Result GetSetupVersion(const wchar_t* setupFolder, wchar_t (&setupVersion)[kVersionCapacity]) {
    wchar_t exe[kPathCapacity];
    if (!ComposeMediumPath(exe, setupFolder, kSetupExeName, false)) return Fail(kErrSetupExeMissing);
    DebugLog(L"Setup.exe[%s]\n", exe);
    if (!ProgramFileExists(exe)) return Fail(kErrSetupExeMissing, ERROR_FILE_NOT_FOUND);
    wchar_t copy[kVersionCapacity] = {};
    const Result read = ReadSetupProductVersion(exe, copy);
    if (!read.ok()) return read;
    NormaliseVersion(copy, setupVersion);
    DebugLog(L"Bundle MOXI Ver[%s]\n", setupVersion);
    return Done();
}
