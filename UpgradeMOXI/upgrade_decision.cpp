#include "launcher.h"

Result CheckUpgrade(const wchar_t* setupFolder, const wchar_t* productGuid, LauncherFacts& facts, UpgradePlan* plan) {
    Result result = GetInstalledVersion(productGuid, facts.installed);
    if (!result.ok()) return result;
    if (SetupVersionMatters(facts.installed)) {
        result = GetSetupVersion(setupFolder, facts.setup);
        if (!result.ok()) return result;
    }
    *plan = PlanUpgrade(facts.installed, facts.setup);
    return Done();
}
