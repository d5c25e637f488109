#include "deploy.h"

#include "bounded_text.h"
#include "copy_folder.h"
#include "helper.h"
#include "machine_probes.h"
#include "scoped_handles.h"
#include "setup_copy.h"

bool ReadMediumFacts(MediumFacts* medium) {
    // The launcher's own routines, so that the runner reads what it reads.
    if (!GetSetupFolder(medium->folder).ok()) return false;
    medium->launcherThere = ComposeMediumPath(medium->launcher, medium->folder, kLauncherExeName, false) &&
                            ProgramFileExists(medium->launcher);
    medium->guidRead = GetProductGUID(medium->folder, medium->guid);
    if (!medium->guidRead.ok()) medium->guid[0] = 0;
    medium->setupRead = GetSetupVersion(medium->folder, medium->setupVersion);
    if (!medium->setupRead.ok()) medium->setupVersion[0] = 0;
    return true;
}

void ReadPcFacts(const wchar_t* guid, PcFacts* pc) {
    *pc = PcFacts();
    if (guid[0]) {
        pc->installedRead = GetInstalledVersion(guid, pc->installed);
        if (!pc->installedRead.ok()) pc->installed[0] = 0;
    }
    wchar_t package[kPathCapacity];
    pc->packageFolder = GetTargetPathW(kPackageFolderName, package) != 0;
    ReadExactText(kRunOnceKey, kRunOnceValue, &pc->runOnce);
    ReadExactText(kSetupCopyRecordKey, kSetupCopyRecordValue, &pc->setupCopy);
}

bool PlanFor(const MediumFacts& medium, PcFacts* pc, UpgradePlan* plan) {
    // The launcher stops before its plan when it cannot read a version the
    // plan needs.
    if (!medium.guidRead.ok() || !pc->installedRead.ok()) return false;
    if (SetupVersionMatters(pc->installed) && !medium.setupRead.ok()) return false;
    *plan = PlanUpgrade(pc->installed, medium.setupVersion);
    if (plan->familyMatters) GetODMorOEM(&pc->family);
    return true;
}

bool IsHelpersCopy(const ExactText& setupCopy) {
    return setupCopy.state == TextValue::kExact && IsProvenCopyFolder(setupCopy.text);
}
