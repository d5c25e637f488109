#include "deploy.h"

#include "bounded_text.h"
#include "copy_folder.h"
#include "helper.h"
#include "launcher_internal.h"
#include "machine_probes.h"
#include "scoped_handles.h"
#include "setup_copy.h"

namespace {

const wchar_t kUninstallKeyPrefix[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\InstallShield_";

// The launcher's reading of the settings file (GetProductGUID), without
// its box.
ErrorCode ReadProductGuid(const wchar_t* setupFolder, wchar_t (&guid)[kGuidCapacity]) {
    wchar_t ini[kPathCapacity];
    guid[0] = 0;
    if (!ComposeMediumPath(ini, setupFolder, kSettingsFileName, true)) return kErrProductGuidMissing;
    GetPrivateProfileStringW(L"MOXI", L"PRODUCT_GUID", L"", guid, kGuidCapacity, ini);
    if (!guid[0] || !IsSafeProductGuid(guid)) {
        guid[0] = 0;
        return kErrProductGuidMissing;
    }
    return 0;
}

// The launcher's reading of Setup.exe's version (GetSetupVersion), without
// its box.
ErrorCode ReadSetupVersion(const wchar_t* setupFolder, wchar_t (&version)[kVersionCapacity]) {
    wchar_t exe[kPathCapacity];
    version[0] = 0;
    if (!ComposeMediumPath(exe, setupFolder, kSetupExeName, false) || !ProgramFileExists(exe))
        return kErrSetupExeMissing;
    wchar_t text[kVersionCapacity] = {};
    const ErrorCode failure = ReadSetupProductVersion(exe, text);
    if (failure) return failure;
    NormaliseVersion(text, version);
    return 0;
}

}  // namespace

ErrorCode ReadInstalledVersion(const wchar_t* guid, wchar_t (&installed)[kVersionCapacity]) {
    installed[0] = 0;
    wchar_t keyPath[kPathCapacity];
    if (!FormatW(keyPath, L"%s%s", kUninstallKeyPrefix, guid)) return 0;
    KeyHandle key;
    if (key.Open(HKEY_LOCAL_MACHINE, keyPath, KEY_READ) != ERROR_SUCCESS) return 0;
    wchar_t data[kVersionCapacity] = {};
    DWORD bytes = sizeof(data);
    const LSTATUS read =
        sys::RegQueryValueExW(key.get(), L"DisplayVersion", NULL, NULL, reinterpret_cast<BYTE*>(data), &bytes);
    bool ends = false;
    for (wchar_t unit : data) ends = ends || unit == 0;
    if (read != ERROR_SUCCESS || !ends || (bytes >= sizeof(data) && data[kVersionCapacity - 1] != 0))
        return kErrDisplayVersionUnread;
    NormaliseVersion(data, installed);
    return 0;
}

bool ReadMediumFacts(MediumFacts* medium) {
    const DWORD got = GetModuleFileNameW(NULL, medium->folder, kPathCapacity);
    if (got == 0 || got >= kPathCapacity || !sys::PathRemoveFileSpecW(medium->folder)) {
        medium->folder[0] = 0;
        return false;
    }
    medium->launcherThere = ComposeMediumPath(medium->launcher, medium->folder, kLauncherExeName, false) &&
                            ProgramFileExists(medium->launcher);
    medium->guidError = ReadProductGuid(medium->folder, medium->guid);
    medium->setupError = ReadSetupVersion(medium->folder, medium->setupVersion);
    return true;
}

void ReadPcFacts(const wchar_t* guid, PcFacts* pc) {
    *pc = PcFacts();
    if (guid[0]) pc->installedError = ReadInstalledVersion(guid, pc->installed);
    wchar_t package[kPathCapacity];
    pc->packageFolder = GetTargetPathW(kPackageFolderName, package) != 0;
    ReadExactText(kRunOnceKey, kRunOnceValue, &pc->runOnce);
    ReadExactText(kSetupCopyRecordKey, kSetupCopyRecordValue, &pc->setupCopy);
}

UpgradePlan PlanFor(const MediumFacts& medium, PcFacts* pc) {
    UpgradePlan plan;
    if (medium.guidError || pc->installedError) return plan;  // the launcher stops before its plan
    LauncherFacts facts;
    static_cast<void>(CopyText(facts.installed, pc->installed));  // the same capacity
    static_cast<void>(CopyText(facts.setup, medium.setupVersion));
    facts.setupRead = medium.setupError == 0;
    if (FamilyMatters(facts.view())) {
        GetODMorOEM(&pc->family);
        facts.family = pc->family;
    }
    return PlanUpgrade(facts.view());
}

bool IsHelpersCopy(const ExactText& setupCopy) {
    if (setupCopy.state != TextValue::kExact) return false;
    wchar_t final[kCopyPathCapacity];
    BY_HANDLE_FILE_INFORMATION identity;
    return IsOwnCopyFolder(setupCopy.text, final, &identity);
}
