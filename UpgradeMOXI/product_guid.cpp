#include "launcher.h"
#include "launcher_internal.h"

#include <windows.h>

// The GUID goes unquoted into the batch file's command line and straight
// into a registry key path: only the characters of a product code may pass,
// none that the command interpreter acts on and no backslash.
bool IsSafeProductGuid(const wchar_t* guid) {
    for (; *guid; ++guid) {
        wchar_t c = *guid;
        bool ok = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'{' ||
                  c == L'}' || c == L'-' || c == L'_' || c == L'.';
        if (!ok) return false;
    }
    return true;
}

Result GetProductGUID(const wchar_t* setupFolder, wchar_t (&productGuid)[kGuidCapacity]) {
    wchar_t ini[kPathCapacity];
    if (!ComposeMediumPath(ini, setupFolder, kSettingsFileName, true)) return Fail(kErrProductGuidMissing);
    DebugLog(L"INI file[%s]\n", ini);
    // A longer value is cut to its first 63 characters by the profile reader
    // and used so, also for the uninstall key (intended; pinned by
    // ProductGuid.LongerThan63CharactersIsCut).
    GetPrivateProfileStringW(L"MOXI", L"PRODUCT_GUID", L"", productGuid, kGuidCapacity, ini);
    // The reader says why only through the last error (no file: ERROR_FILE_NOT_FOUND).
    if (!productGuid[0]) return FailWithLastError(kErrProductGuidMissing);
    DebugLog(L"Product GUID[%s]\n", productGuid);
    if (!IsSafeProductGuid(productGuid)) return Fail(kErrProductGuidMissing);
    return Done();
}
