#include "helper.h"

#include "bounded_text.h"
#include "debug_trace.h"
#include "error_box.h"

#include <windows.h>
#include <shlwapi.h>

int RegistRunOnce(const wchar_t* setupFolder, int silent) {
    wchar_t installer[kPathCapacity] = {};
    if (!FormatW(installer, kPathCapacity, L"%s\\%s", setupFolder, L"Setup.exe")) {
        ErrCodeBox(kErrRegisterSetupMissing);
        return 0;
    }
    HelperTrace(L"Setup File[%s]\n", installer);
    if (!PathFileExistsW(installer)) {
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
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0,
                      KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
        ErrCodeBox(kErrRunOnceKeyNotOpened);
        return 0;
    }
    int result = 0;
    DWORD bytes = static_cast<DWORD>((TextLength(command) + 1) * sizeof(wchar_t));
    if (RegSetValueExW(key, L"SetupMOXI", 0, REG_SZ, reinterpret_cast<const BYTE*>(command), bytes) == ERROR_SUCCESS)
        result = 1;
    else
        ErrCodeBox(kErrRunOnceNotWritten);
    RegCloseKey(key);
    return result;
}
