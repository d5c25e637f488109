#include "launcher.h"

#include "bounded_text.h"
#include "debug_trace.h"
#include "scoped_handles.h"

namespace {

const wchar_t kUninstallKeyPrefix[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\InstallShield_";
static_assert(sizeof(kUninstallKeyPrefix) / sizeof(wchar_t) - 1 + kGuidCapacity - 1 < kPathCapacity,
              "the uninstall key path of the longest product GUID must fit its buffer");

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

Result GetInstalledVersion(const wchar_t* productGuid, wchar_t (&installed)[kVersionCapacity]) {
    wchar_t keyPath[kPathCapacity] = {};
    // Always fits: see the static_assert on the key path.
    static_cast<void>(FormatW(keyPath, L"%s%s", kUninstallKeyPrefix, productGuid));

    KeyHandle key;
    if (key.Open(HKEY_LOCAL_MACHINE, keyPath, KEY_READ) != ERROR_SUCCESS) {
        installed[0] = 0;  // nothing installed
        DebugLog(L"Exists MOXI Ver[%s]\n", installed);
        return Done();
    }
    // The type is not asked for: whatever the value holds is read as text,
    // as the installer's record has always been read (intended; pinned by
    // DisplayVersion.ReadAsTextAndNormalised).
    wchar_t data[kVersionCapacity] = {};
    DWORD bytes = sizeof(data);
    LONG read = sys::RegQueryValueExW(key.get(), L"DisplayVersion", NULL, NULL, reinterpret_cast<BYTE*>(data), &bytes);
    if (read != ERROR_SUCCESS) return Fail(kErrDisplayVersionUnread, static_cast<DWORD>(read));
    if (!EndsWithinBuffer(data, bytes)) return Fail(kErrDisplayVersionUnread, ERROR_MORE_DATA);
    NormaliseVersion(data, installed);
    DebugLog(L"Exists MOXI Ver[%s]\n", installed);
    return Done();
}
