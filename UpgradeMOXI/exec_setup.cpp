#include "launcher.h"

#include "bounded_text.h"
#include "system_dlls.h"

Result ExecSetup(const wchar_t* setupFolder, int silent) {
    wchar_t exe[kPathCapacity] = {};
    if (!ComposeMediumPath(exe, setupFolder, kSetupExeName, false)) return Fail(kErrInstallerMissing);
    if (!ProgramFileExists(exe)) return Fail(kErrInstallerMissing, ERROR_FILE_NOT_FOUND);
    wchar_t params[kSwitchCapacity] = {};
    if (silent) static_cast<void>(CopyText(params, L" /S"));  // fits a switch text
    DebugLog(L"Setup Command[\"%s\"%s]\n", exe, params);
    // Normal mode passes no parameter text at all, not an empty one.
    HINSTANCE started = sys::ShellExecuteW(NULL, L"open", exe, silent ? params : NULL, NULL, SW_SHOWNORMAL);
    const UINT_PTR answer = reinterpret_cast<UINT_PTR>(started);
    if (answer <= 32) return Fail(kErrInstallerNotStarted, static_cast<DWORD>(answer));
    return Done();
}
