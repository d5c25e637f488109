#include "launcher.h"

#include "system_dlls.h"

Result GetSetupFolder(wchar_t (&setupFolder)[kPathCapacity]) {
    wchar_t own[kPathCapacity] = {};
    DWORD got = GetModuleFileNameW(NULL, own, kPathCapacity);
    if (got == 0) return FailWithLastError(kErrOwnPathUnavailable);
    // A result that fills the buffer is a cut path, as good as none; a path
    // with "%" cannot be handed to the shell as it is.
    if (got >= kPathCapacity) return Fail(kErrOwnPathUnavailable, ERROR_INSUFFICIENT_BUFFER);
    if (!IsUsableSetupFolder(own)) return Fail(kErrOwnPathUnavailable);
    if (!sys::PathRemoveFileSpecW(own)) return Fail(kErrOwnPathNoFileName);
    // A folder is never longer than the path it came from.
    for (size_t i = 0; i < kPathCapacity; ++i) setupFolder[i] = own[i];
    return Done();
}

int CheckIssFile(const wchar_t* setupFolder) {
    wchar_t iss[kPathCapacity] = {};
    if (!ComposeMediumPath(iss, setupFolder, kResponseFileName, false)) return 0;
    DebugLog(L"ISS File[%s]\n", iss);
    // Anything there counts, a folder too.
    return PathExists(iss) ? 1 : 0;
}
