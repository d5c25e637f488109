#include "launcher.h"

#include "bounded_text.h"
#include "debug_trace.h"
#include "error_box.h"

#include <windows.h>
#include <shlwapi.h>

int GetSetupFolder(wchar_t (&setupFolder)[kPathCapacity]) {
    wchar_t own[kPathCapacity] = {};
    DWORD got = GetModuleFileNameW(NULL, own, kPathCapacity);
    // A result that fills the buffer is a cut path, as good as none.
    if (got == 0 || got >= kPathCapacity) {
        ErrCodeBox(kErrOwnPathUnavailable);
        return 0;
    }
    if (!PathRemoveFileSpecW(own)) {
        ErrCodeBox(kErrOwnPathNoFileName);
        return 0;
    }
    CopyText(setupFolder, kPathCapacity, own);
    return 1;
}

int CheckIssFile(const wchar_t* setupFolder) {
    wchar_t iss[kPathCapacity] = {};
    if (!FormatW(iss, kPathCapacity, L"%s\\%s", setupFolder, L"Setup.iss")) return 0;
    DebugLog(L"ISS File[%s]\n", iss);
    return PathFileExistsW(iss) ? 1 : 0;
}
