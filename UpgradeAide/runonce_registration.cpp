#include "helper.h"

#include "bounded_text.h"
#include "error_box.h"
#include "scoped_handles.h"

namespace {

const wchar_t kRunOnceKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

bool ComposeInstallerPath(const wchar_t* setupFolder, wchar_t (&installer)[kPathCapacity]) {
    return ComposeMediumPath(installer, kPathCapacity, setupFolder, kSetupExeName, false);
}

}  // namespace

ErrorCode RegistrationBlocker(const wchar_t* setupFolder) {
    wchar_t installer[kPathCapacity] = {};
    if (!ComposeInstallerPath(setupFolder, installer) || !ProgramFileExists(installer))
        return kErrRegisterSetupMissing;
    KeyHandle key;
    if (key.Open(HKEY_LOCAL_MACHINE, kRunOnceKey, KEY_SET_VALUE) != ERROR_SUCCESS) return kErrRunOnceKeyNotOpened;
    return 0;
}

int RegistRunOnce(const wchar_t* setupFolder, int silent) {
    wchar_t installer[kPathCapacity] = {};
    if (!ComposeInstallerPath(setupFolder, installer)) {
        ErrCodeBox(kErrRegisterSetupMissing);
        return 0;
    }
    HelperTrace(L"Setup File[%s]\n", installer);
    if (!ProgramFileExists(installer)) {
        ErrCodeBox(kErrRegisterSetupMissing);
        return 0;
    }
    wchar_t command[kPathCapacity];
    if (!FormatW(command, kPathCapacity, silent ? L"\"%s\" /s" : L"\"%s\"", installer)) {
        ErrCodeBox(kErrRunOnceNotWritten);
        return 0;
    }
    HelperTrace(L"Setup Command[%s]\n", command);

    // Only ever opened to set a value, never created.
    KeyHandle key;
    if (key.Open(HKEY_LOCAL_MACHINE, kRunOnceKey, KEY_SET_VALUE) != ERROR_SUCCESS) {
        ErrCodeBox(kErrRunOnceKeyNotOpened);
        return 0;
    }
    DWORD bytes = static_cast<DWORD>((TextLength(command) + 1) * sizeof(wchar_t));
    if (sys::RegSetValueExW(key.get(), L"SetupMOXI", 0, REG_SZ, reinterpret_cast<const BYTE*>(command), bytes) !=
        ERROR_SUCCESS) {
        ErrCodeBox(kErrRunOnceNotWritten);
        return 0;
    }
    return 1;
}
