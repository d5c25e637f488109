#include "upgrade_plan.h"

#include "bounded_text.h"
#include "compare_version.h"

const wchar_t* const kStagingVersions[2] = {L"1.0.11", L"1.0.12"};

bool IsStagingVersion(const wchar_t* installed) {
    for (const wchar_t* version : kStagingVersions)
        if (TextEquals(installed, version)) return true;
    return false;
}

bool SetupVersionMatters(const wchar_t* installed) { return installed[0] != 0; }

UpgradePlan PlanUpgrade(const wchar_t* installed, const wchar_t* setup) {
    UpgradePlan plan;
    if (!SetupVersionMatters(installed)) {
        plan.decision = kFreshInstall;
        return plan;
    }
    // Equal versions are no upgrade.
    plan.decision = CompareVersion(installed, setup ? setup : L"") < 0 ? kUpgrade : kNothing;
    plan.familyMatters = plan.decision == kUpgrade && IsStagingVersion(installed);
    return plan;
}

bool StagesLibrary(const UpgradePlan& plan, int family) { return plan.familyMatters && family == kFamilyB; }
