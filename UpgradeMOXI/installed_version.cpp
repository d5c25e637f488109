#include "launcher.h"

#include "bounded_text.h"
#include "debug_trace.h"
#include "error_box.h"

#include <windows.h>

int GetInstalledVersion(const wchar_t* productGuid, wchar_t (&installed)[kVersionCapacity]) {
    wchar_t data[kVersionCapacity] = {};
    wchar_t keyPath[kPathCapacity] = {};
    // Always fits: 67 characters of key and at most 63 of GUID.
    FormatW(keyPath, kPathCapacity, L"%s%s",
            L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\InstallShield_", productGuid);

    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        installed[0] = 0;
        DebugLog(L"Exists MOXI Ver[%s]\n", installed);
        return 1;
    }
    DWORD bytes = sizeof(data);
    LONG read = RegQueryValueExW(key, L"DisplayVersion", NULL, NULL, reinterpret_cast<BYTE*>(data), &bytes);
    // Data that fill all 64 bytes without a terminator are a text of 32
    // characters or more, too long like one stored with its terminator.
    if (read != ERROR_SUCCESS || (bytes >= sizeof(data) && data[kVersionCapacity - 1] != 0)) {
        ErrCodeBox(kErrDisplayVersionUnread);
        RegCloseKey(key);
        return 0;
    }
    NormaliseVersion(data, installed);
    DebugLog(L"Exists MOXI Ver[%s]\n", installed);
    RegCloseKey(key);
    return 1;
}
