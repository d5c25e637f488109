#include "launcher.h"

#include "bounded_text.h"
#include "debug_trace.h"
#include "error_box.h"
#include "system_dlls.h"

namespace {

// The shell and the command interpreter expand %NAME% in the paths they are
// given, so a folder holding "%" would start another Setup.exe or batch
// file than the one the launcher checked.
bool HoldsPercent(const wchar_t* path) {
    for (; *path; ++path)
        if (*path == L'%') return true;
    return false;
}

}  // namespace

int GetSetupFolder(wchar_t (&setupFolder)[kPathCapacity]) {
    wchar_t own[kPathCapacity] = {};
    DWORD got = GetModuleFileNameW(NULL, own, kPathCapacity);
    // A result that fills the buffer is a cut path, as good as none; a path
    // with "%" cannot be handed to the shell as it is.
    if (got == 0 || got >= kPathCapacity || HoldsPercent(own)) {
        ErrCodeBox(kErrOwnPathUnavailable);
        return 0;
    }
    if (!sys::PathRemoveFileSpecW(own)) {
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
    return sys::PathFileExistsW(iss) ? 1 : 0;
}
