#include "launcher.h"

#include "bounded_text.h"

void NormaliseVersion(wchar_t* text, wchar_t (&version)[kVersionCapacity]) {
    szTrim(text);
    const wchar_t* start = text;
    while (*start && *start != L'.' && !(*start >= L'0' && *start <= L'9')) ++start;
    // The source is never longer than the version buffer.
    CopyText(version, kVersionCapacity, start);
}

int CheckUpgrade(const wchar_t* setupFolder, const wchar_t* productGuid,
                 wchar_t (&installed)[kVersionCapacity]) {
    wchar_t found[kVersionCapacity] = {};
    if (!GetInstalledVersion(productGuid, found)) return kDecisionFailed;
    if (!found[0]) return kFreshInstall;
    CopyText(installed, kVersionCapacity, found);

    wchar_t setupVersion[kVersionCapacity] = {};
    if (!GetSetupVersion(setupFolder, setupVersion)) return kDecisionFailed;
    return CompareVersion(found, setupVersion) < 0 ? kUpgrade : kNothing;
}
