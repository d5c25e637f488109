// The launcher's road, top-down: the command line, the setup folder, the
// response file in silent mode, the product GUID, the versions and the plan,
// then the fresh install, the upgrade branch or nothing. Every failure comes
// back here as a Result; this is the one place that shows its box.
#include "launcher.h"

#include "machine_probes.h"
#include "message_text.h"

namespace {

// Ends the run: the box of a failure, then exit code 0 whatever happened.
int EndRun(Result result) {
    if (!result.ok()) launcher::ErrCodeBox(result.code);
    return 0;
}

// The upgrade branch: the reboot question unless silent (No ends the run
// quietly), the family where the plan needs it, the removal library staged
// where the plan says so, then the batch file.
Result UpgradeBranch(const wchar_t* setupFolder, const wchar_t* productGuid, LauncherFacts& facts,
                     const UpgradePlan& plan, int silent) {
    if (!silent && !AgreesToReboot()) return Done();
    // The family is read after the question, and only where the plan needs it.
    if (plan.familyMatters) GetODMorOEM(&facts.family);
    if (StagesLibrary(plan, facts.family)) {
        const Result staged = CopyUnInstDll(setupFolder);
        if (!staged.ok()) return staged;
    }
    return ExecUpgradeBatch(setupFolder, productGuid, silent);
}

}  // namespace

int LauncherMain(const wchar_t* commandLine) {
    CommandLine line;
    if (const unsigned message = ParseCommandLine(commandLine, &line)) {
        ShowMessage(message, line.argument, line.argumentCut);
        return 0;
    }

    wchar_t setupFolder[kPathCapacity] = {};
    Result result = GetSetupFolder(setupFolder);
    if (!result.ok()) return EndRun(result);

    // The box is shown although silent mode is on.
    if (line.silent && !CheckIssFile(setupFolder)) {
        ShowMessage(kMsgNoIssFile);
        return 0;
    }

    wchar_t productGuid[kGuidCapacity] = {};
    result = GetProductGUID(setupFolder, productGuid);
    if (!result.ok()) return EndRun(result);

    LauncherFacts facts;
    UpgradePlan plan;
    result = CheckUpgrade(setupFolder, productGuid, facts, &plan);
    if (!result.ok()) return EndRun(result);

    switch (plan.decision) {
    case kFreshInstall: return EndRun(ExecSetup(setupFolder, line.silent));
    case kUpgrade: return EndRun(UpgradeBranch(setupFolder, productGuid, facts, plan, line.silent));
    case kNothing: break;
    }
    return 0;
}
