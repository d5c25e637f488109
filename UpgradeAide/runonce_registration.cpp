#include "helper.h"

#include "bounded_text.h"
#include "error_box.h"
#include "scoped_handles.h"

const wchar_t kRunOnceKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const wchar_t kRunOnceValue[] = L"SetupMOXI";

namespace {

bool ComposeInstallerPath(const wchar_t* setupFolder, wchar_t (&installer)[kPathCapacity]) {
    return ComposeMediumPath(installer, setupFolder, kSetupExeName, false);
}

}  // namespace

bool ComposeRunOnceCommand(WideBuffer command, const wchar_t* installer, int silent) {
    return FormatW(command, silent ? L"\"%s\" /s" : L"\"%s\"", installer);
}

ErrorCode RegistrationBlocker(const wchar_t* setupFolder) {
    wchar_t installer[kPathCapacity] = {};
    if (!ComposeInstallerPath(setupFolder, installer) || !ProgramFileExists(installer)) return kErrRegisterSetupMissing;
    KeyHandle key;
    if (key.Open(HKEY_LOCAL_MACHINE, kRunOnceKey, KEY_SET_VALUE) != ERROR_SUCCESS) return kErrRunOnceKeyNotOpened;
    return 0;
}

int RegistRunOnce(const wchar_t* setupFolder, int silent) {
    wchar_t installer[kPathCapacity] = {};
    if (!ComposeInstallerPath(setupFolder, installer)) return FailWith(kErrRegisterSetupMissing);
    HelperTrace(L"Setup File[%s]\n", installer);
    if (!ProgramFileExists(installer)) return FailWith(kErrRegisterSetupMissing);
    wchar_t command[kPathCapacity];
    if (!ComposeRunOnceCommand(command, installer, silent)) return FailWith(kErrRunOnceNotWritten);
    HelperTrace(L"Setup Command[%s]\n", command);

    // Only ever opened to set a value, never created.
    KeyHandle key;
    if (key.Open(HKEY_LOCAL_MACHINE, kRunOnceKey, KEY_SET_VALUE) != ERROR_SUCCESS)
        return FailWith(kErrRunOnceKeyNotOpened);
    const DWORD bytes = static_cast<DWORD>((TextLength(command) + 1) * sizeof(wchar_t));
    const LSTATUS written =
        sys::RegSetValueExW(key.get(), kRunOnceValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command), bytes);
    return written == ERROR_SUCCESS ? 1 : FailWith(kErrRunOnceNotWritten);
}
