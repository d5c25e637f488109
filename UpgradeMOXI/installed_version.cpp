#include "launcher.h"

#include "bounded_text.h"
#include "debug_trace.h"
#include "error_box.h"
#include "system_dlls.h"

namespace {

// The data as a text that ends within the buffer, or false. The buffer is
// cleared before the read, so shorter data stay terminated. Data that fill
// all 64 bytes without a terminator are a text of 32 characters or more; an
// odd byte count can fill it too (63 bytes leave half a code unit in the
// last place), and such a text must not be read past the buffer either.
bool EndsWithinBuffer(const wchar_t (&data)[kVersionCapacity], DWORD bytes) {
    if (bytes >= sizeof(data) && data[kVersionCapacity - 1] != 0) return false;
    for (wchar_t unit : data)
        if (unit == 0) return true;
    return false;
}

}  // namespace

int GetInstalledVersion(const wchar_t* productGuid, wchar_t (&installed)[kVersionCapacity]) {
    wchar_t data[kVersionCapacity] = {};
    wchar_t keyPath[kPathCapacity] = {};
    // Always fits: 67 characters of key and at most 63 of GUID.
    FormatW(keyPath, kPathCapacity, L"%s%s",
            L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\InstallShield_", productGuid);

    HKEY key;
    if (sys::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        installed[0] = 0;
        DebugLog(L"Exists MOXI Ver[%s]\n", installed);
        return 1;
    }
    DWORD bytes = sizeof(data);
    LONG read = sys::RegQueryValueExW(key, L"DisplayVersion", NULL, NULL, reinterpret_cast<BYTE*>(data), &bytes);
    if (read != ERROR_SUCCESS || !EndsWithinBuffer(data, bytes)) {
        ErrCodeBox(kErrDisplayVersionUnread);
        sys::RegCloseKey(key);
        return 0;
    }
    NormaliseVersion(data, installed);
    DebugLog(L"Exists MOXI Ver[%s]\n", installed);
    sys::RegCloseKey(key);
    return 1;
}
