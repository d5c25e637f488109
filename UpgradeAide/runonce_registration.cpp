#include "helper.h"

#include "bounded_text.h"
#include "scoped_handles.h"

const wchar_t kRunOnceKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const wchar_t kRunOnceValue[] = L"SetupMOXI";

bool ComposeRunOnceCommand(WideBuffer command, const wchar_t* installer, int silent) {
    return FormatW(command, silent ? L"\"%s\" /s" : L"\"%s\"", installer);
}

namespace {

// "<folder>\Setup.exe", and the command that runs it: quoted, with " /s"
// in silent mode.
struct Installer {
    wchar_t path[kPathCapacity] = {};
    wchar_t command[kPathCapacity] = {};
};

bool ComposeInstaller(const wchar_t* folder, Installer* installer) {
    return ComposeMediumPath(installer->path, folder, kSetupExeName, false);
}

bool ComposeCommand(int silent, Installer* installer) {
    return ComposeRunOnceCommand(installer->command, installer->path, silent);
}

}  // namespace

Result PrepareRegistRunOnce(const wchar_t* setupFolder, int silent, PreparedRegistration* registration) {
    Installer installer;
    if (!ComposeInstaller(setupFolder, &installer)) return Fail(kErrRegisterSetupMissing);
    if (!ProgramFileExists(installer.path)) {
        // The trace as the registration writes it, up to where it stops.
        HelperTrace(L"Setup File[%s]\n", installer.path);
        return Fail(kErrRegisterSetupMissing, ERROR_FILE_NOT_FOUND);
    }
    // Only ever opened to set a value, never created.
    const LSTATUS opened = registration->key.Open(HKEY_LOCAL_MACHINE, kRunOnceKey, KEY_SET_VALUE);
    if (opened != ERROR_SUCCESS) {
        HelperTrace(L"Setup File[%s]\n", installer.path);
        if (ComposeCommand(silent, &installer)) HelperTrace(L"Setup Command[%s]\n", installer.command);
        return Fail(kErrRunOnceKeyNotOpened, static_cast<DWORD>(opened));
    }
    registration->silent = silent;
    return Done();
}

Result RegistRunOnce(PreparedRegistration& registration, const wchar_t* copyFolder) {
    Installer installer;
    if (!ComposeInstaller(copyFolder, &installer)) return Fail(kErrRegisterSetupMissing);
    HelperTrace(L"Setup File[%s]\n", installer.path);
    if (!ProgramFileExists(installer.path)) return Fail(kErrRegisterSetupMissing, ERROR_FILE_NOT_FOUND);
    if (!ComposeCommand(registration.silent, &installer)) return Fail(kErrRunOnceNotWritten, ERROR_BUFFER_OVERFLOW);
    HelperTrace(L"Setup Command[%s]\n", installer.command);

    const DWORD bytes = static_cast<DWORD>((TextLength(installer.command) + 1) * sizeof(wchar_t));
    const LSTATUS written = sys::RegSetValueExW(registration.key.get(), kRunOnceValue, 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>(installer.command), bytes);
    if (written != ERROR_SUCCESS) return Fail(kErrRunOnceNotWritten, static_cast<DWORD>(written));
    return Done();
}
