#include "helper.h"

#include "bounded_text.h"
#include "debug_trace.h"
#include "error_box.h"
#include "program_file.h"
#include "system_dlls.h"

namespace {

const wchar_t kRunOnceKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

bool ComposeInstallerPath(const wchar_t* setupFolder, wchar_t (&installer)[kPathCapacity]) {
    return FormatW(installer, kPathCapacity, L"%s\\%s", setupFolder, L"Setup.exe");
}

}  // namespace

ErrorCode RegistrationBlocker(const wchar_t* setupFolder) {
    wchar_t installer[kPathCapacity] = {};
    if (!ComposeInstallerPath(setupFolder, installer) || !ProgramFileExists(installer))
        return kErrRegisterSetupMissing;
    HKEY key;
    if (sys::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return kErrRunOnceKeyNotOpened;
    sys::RegCloseKey(key);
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

    HKEY key;
    if (sys::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
        ErrCodeBox(kErrRunOnceKeyNotOpened);
        return 0;
    }
    int result = 0;
    DWORD bytes = static_cast<DWORD>((TextLength(command) + 1) * sizeof(wchar_t));
    if (sys::RegSetValueExW(key, L"SetupMOXI", 0, REG_SZ, reinterpret_cast<const BYTE*>(command), bytes) ==
        ERROR_SUCCESS)
        result = 1;
    else
        ErrCodeBox(kErrRunOnceNotWritten);
    sys::RegCloseKey(key);
    return result;
}
