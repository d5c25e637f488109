#include "launcher.h"

int CheckUpgrade(const wchar_t* setupFolder, const wchar_t* productGuid, wchar_t (&installed)[kVersionCapacity]) {
    wchar_t found[kVersionCapacity] = {};
    if (!GetInstalledVersion(productGuid, found)) return kDecisionFailed;
    if (!found[0]) return kFreshInstall;
    for (size_t i = 0; i < kVersionCapacity; ++i) installed[i] = found[i];

    wchar_t setupVersion[kVersionCapacity] = {};
    if (!GetSetupVersion(setupFolder, setupVersion)) return kDecisionFailed;
    // Equal versions are no upgrade.
    return CompareVersion(found, setupVersion) < 0 ? kUpgrade : kNothing;
}
