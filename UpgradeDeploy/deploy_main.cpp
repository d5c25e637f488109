#include "deploy.h"

#include "bounded_text.h"
#include "debug_trace.h"
#include "helper.h"
#include "launcher_internal.h"
#include "scoped_handles.h"
#include "setup_copy.h"
#include "system_dlls.h"

#include <new>

namespace {

const wchar_t kUsage[] =
    L"UpgradeDeploy.exe [--finish] [--time-limit SECONDS] | --detect [VERSION]\n"
    L"Exit codes: 0 done, 3010 restart needed, 1603 failed (--detect: 0 up to date, 1 not).\n"
    L"Record: HKLM\\SOFTWARE\\KORVELL\\UpgradeDeploy; log: <Windows>\\Logs\\KORVELL.\n";

// What a run works with, on the heap: no frame of the program reaches a page.
struct Work {
    DeployOptions options;
    MediumFacts medium;
    PcFacts before, after;
    WatchedRun run;
    Verdict verdict;
    DeployRecord record;
    wchar_t commandLine[kPathCapacity + 8];
    wchar_t installer[kPathCapacity];
    wchar_t guid[kGuidCapacity];
    wchar_t target[kVersionCapacity];
    wchar_t text[kReasonCapacity];
    RunLog log;
};

void Refuse(Verdict* verdict, const wchar_t* reason) {
    verdict->exitCode = kExitFailed;
    verdict->outcome = L"failed";
    static_cast<void>(CopyText(verdict->reason, reason));  // every reason here fits
}

const wchar_t* DecisionText(bool planned, const UpgradePlan& plan, int family) {
    if (!planned) return L"none: the launcher cannot decide";
    switch (plan.decision) {
    case kFreshInstall: return L"fresh install";
    case kUpgrade: return StagesLibrary(plan, family) ? L"upgrade, removal library staged" : L"upgrade";
    case kNothing: break;
    }
    return L"nothing";
}

const wchar_t* TextOf(const ExactText& value) {
    switch (value.state) {
    case TextValue::kMissing: return L"(none)";
    case TextValue::kNotExact: return L"(not a text the helper writes)";
    case TextValue::kExact: break;
    }
    return value.text;
}

// "1.0.11", "(none)", or the code and the Windows error that stopped the
// reading.
const wchar_t* VersionOf(const wchar_t* version, const Result& read, wchar_t (&text)[kReasonCapacity]) {
    if (read.ok()) return version[0] ? version : L"(none)";
    static_cast<void>(FormatW(text, L"(unreadable: 0x%08x, Windows error %u)", read.code, read.windowsError));  // fits
    return text;
}

void LogPc(RunLog& log, const wchar_t* when, const PcFacts& pc) {
    wchar_t text[kReasonCapacity];
    log.Line(L"%s: installed %s; RunOnce SetupMOXI %s; SetupCopy %s", when,
             VersionOf(pc.installed, pc.installedRead, text), TextOf(pc.runOnce), TextOf(pc.setupCopy));
}

void LogRun(RunLog& log, const WatchedRun& run) {
    if (!run.started) return;
    log.Line(L"ended after %u.%u s: %u processes, %u boxes; exit code %u", run.elapsedMs / 1000,
             run.elapsedMs % 1000 / 100, run.processes, run.boxesSeen, run.exitCode);
}

// The product GUID the last deployment recorded, else the medium's.
bool RecordedGuid(const MediumFacts* medium, wchar_t (&guid)[kGuidCapacity]) {
    if (ReadExactText(kDeployRecordKey, L"ProductGuid", guid) == TextValue::kExact && guid[0] &&
        IsSafeProductGuid(guid))
        return true;
    return medium && medium->guidRead.ok() && CopyText(guid, medium->guid);
}

// ---------------------------------------------------------------- the deployment

DWORD Deploy(Work& w) {
    RunLog& log = w.log;
    DeployRecord& record = w.record;
    record.command = L"deploy";
    const bool located = ReadMediumFacts(&w.medium);
    static_cast<void>(FormatW(w.text, L"from %s, time limit %u s", w.medium.folder, w.options.timeLimitSeconds));
    log.Open(L"deploy", w.text);
    if (!located) {
        Refuse(&w.verdict, L"the runner's own folder cannot be had");
        return log.Close(record, w.verdict);
    }
    log.KeepRunner();
    const MediumFacts& medium = w.medium;
    wchar_t versionText[kReasonCapacity];
    wchar_t guidText[kReasonCapacity];
    log.Line(L"medium: Setup.exe %s; product GUID %s", VersionOf(medium.setupVersion, medium.setupRead, versionText),
             medium.guidRead.ok() ? medium.guid : VersionOf(medium.guid, medium.guidRead, guidText));
    ReadPcFacts(medium.guid, &w.before);
    UpgradePlan plan;
    const bool planned = PlanFor(medium, &w.before, &plan);
    const wchar_t* const decision = DecisionText(planned, plan, w.before.family);
    LogPc(log, L"before", w.before);
    log.Line(L"plan: %s%s", decision,
             w.before.family == kFamilyA   ? L" (family A)"
             : w.before.family == kFamilyB ? L" (family B)"
                                           : L"");
    record.medium = medium.folder;
    record.guid = medium.guid;
    record.mediumVersion = medium.setupVersion;
    record.versionBefore = w.before.installed;
    record.versionAfter = w.before.installed;
    record.decision = decision;

    if (!medium.launcherThere) {
        Refuse(&w.verdict, L"there is no UpgradeMOXI.exe beside the runner: nothing ran");
        return log.Close(record, w.verdict);
    }
    // A fresh install where the product's folder is there already would lay
    // the new version over an installation that the medium's GUID does not
    // name (a wrong GUID), and its DisplayVersion would then say "done".
    if (planned && plan.decision == kFreshInstall && w.before.packageFolder) {
        Refuse(&w.verdict,
               L"does not add up: no uninstall record names the medium's product GUID, and yet the product's folder "
               L"<Program Files>\\KORVELL\\KORVELLTessaline is there: nothing ran (is the GUID the installed "
               L"product's?)");
        return log.Close(record, w.verdict);
    }

    static_cast<void>(FormatW(w.commandLine, L"\"%s\" /S", medium.launcher));  // a path of 259 fits
    log.Line(L"start: %s", w.commandLine);
    RunWatched(medium.launcher, w.commandLine, NULL, w.options.timeLimitSeconds, log, &w.run);
    record.run = &w.run;
    LogRun(log, w.run);

    ReadPcFacts(medium.guid, &w.after);
    LogPc(log, L"after", w.after);
    record.versionAfter = w.after.installed;
    record.registered = w.after.runOnce.state == TextValue::kExact ? w.after.runOnce.text : L"";
    record.setupCopy = w.after.setupCopy.state == TextValue::kExact ? w.after.setupCopy.text : L"";

    DeployCase deploy;
    deploy.medium = &medium;
    deploy.before = &w.before;
    deploy.planned = planned;
    deploy.plan = plan;
    deploy.run = &w.run;
    deploy.after = &w.after;
    deploy.registration = ClassifyRegistration(w.after.runOnce, w.after.setupCopy, w.installer);
    deploy.helpersCopy = IsHelpersCopy(w.after.setupCopy);
    JudgeDeploy(deploy, &w.verdict);
    return log.Close(record, w.verdict);
}

// ---------------------------------------------------------------- the next logon's command, without a logon

// The installer the RunOnce value runs, checked as the helper's own
// registration of its own copy; false with the reason.
bool CheckRegistration(Work& w) {
    switch (ClassifyRegistration(w.before.runOnce, w.before.setupCopy, w.installer)) {
    case Registration::kSilent: break;
    case Registration::kNormal:
        Refuse(&w.verdict,
               L"refused: the registered command has no /s, so its installer would wait for answers that nobody "
               L"gives; nothing ran");
        return false;
    case Registration::kNone:
    case Registration::kOther:
        Refuse(&w.verdict,
               L"refused: the RunOnce value SetupMOXI is not the helper's command for the copy its SetupCopy record "
               L"names; nothing ran");
        return false;
    }
    if (!IsHelpersCopy(w.before.setupCopy)) {
        Refuse(&w.verdict, L"refused: the recorded setup copy is not a folder of the helper's own; nothing ran");
        return false;
    }
    wchar_t version[kVersionCapacity] = {};
    if (!ReadSetupProductVersion(w.installer, version).ok()) {
        Refuse(&w.verdict, L"refused: the setup copy's Setup.exe has no version the launcher can read; nothing ran");
        return false;
    }
    NormaliseVersion(version, w.target);
    return true;
}

// The version of the recorded copy's Setup.exe, else (the copy gone) the
// medium's version the last deployment recorded; empty when neither is.
void CopiedVersion(const ExactText& setupCopy, wchar_t (&target)[kVersionCapacity]) {
    wchar_t exe[kPathCapacity], version[kVersionCapacity] = {};
    target[0] = 0;
    if (IsHelpersCopy(setupCopy) && ComposeMediumPath(exe, setupCopy.text, kSetupExeName, false) &&
        ReadSetupProductVersion(exe, version).ok())
        NormaliseVersion(version, target);
    if (!target[0] && ReadExactText(kDeployRecordKey, L"MediumVersion", version) == TextValue::kExact)
        NormaliseVersion(version, target);
}

DWORD Finish(Work& w) {
    RunLog& log = w.log;
    DeployRecord& record = w.record;
    record.command = L"finish";
    static_cast<void>(FormatW(w.text, L"the next logon's command, time limit %u s", w.options.timeLimitSeconds));
    log.Open(L"finish", w.text);
    const bool onMedium = ReadMediumFacts(&w.medium) && w.medium.launcherThere;
    if (onMedium) log.KeepRunner();
    if (!RecordedGuid(onMedium ? &w.medium : nullptr, w.guid)) {
        Refuse(&w.verdict,
               L"no product GUID: no deployment recorded one, and no medium lies beside the runner; nothing ran");
        return log.Close(record, w.verdict);
    }
    record.guid = w.guid;
    ReadPcFacts(w.guid, &w.before);
    LogPc(log, L"before", w.before);
    record.versionBefore = w.before.installed;
    record.versionAfter = w.before.installed;
    record.registered = w.before.runOnce.state == TextValue::kExact ? w.before.runOnce.text : L"";
    record.setupCopy = w.before.setupCopy.state == TextValue::kExact ? w.before.setupCopy.text : L"";

    if (w.before.runOnce.state == TextValue::kMissing) {
        // Nothing pending: the product must be at the version the copy (or,
        // when it is gone, the last deployment) brought.
        CopiedVersion(w.before.setupCopy, w.target);
        record.mediumVersion = w.target;
        JudgeFinish(nullptr, w.before.installed, w.target, &w.verdict);
        return log.Close(record, w.verdict);
    }

    if (!CheckRegistration(w)) return log.Close(record, w.verdict);
    record.mediumVersion = w.target;
    // As at a logon: the value goes before its command runs, so that it
    // runs once even when it fails or a logon comes meanwhile.
    KeyHandle key;
    if (key.Open(HKEY_LOCAL_MACHINE, kRunOnceKey, KEY_SET_VALUE) != ERROR_SUCCESS ||
        sys::RegDeleteValueW(key.get(), kRunOnceValue) != ERROR_SUCCESS) {
        Refuse(&w.verdict, L"the RunOnce value SetupMOXI cannot be removed; nothing ran");
        return log.Close(record, w.verdict);
    }
    key.Release();
    log.Line(L"removed the RunOnce value SetupMOXI; start: %s", w.before.runOnce.text);

    static_cast<void>(CopyText(w.commandLine, w.before.runOnce.text));  // the same capacity
    wchar_t system[kPathCapacity];
    const UINT length = GetSystemDirectoryW(system, kPathCapacity);
    RunWatched(w.installer, w.commandLine, length && length < kPathCapacity ? system : NULL, w.options.timeLimitSeconds,
               log, &w.run);
    record.run = &w.run;
    LogRun(log, w.run);
    ReadPcFacts(w.guid, &w.after);
    LogPc(log, L"after", w.after);
    record.versionAfter = w.after.installed;

    JudgeFinish(&w.run, w.after.installed, w.target, &w.verdict);
    return log.Close(record, w.verdict);
}

// ---------------------------------------------------------------- detection

DWORD Detect(Work& w) {
    // Reads, never writes: detection rules run often.
    if (!RecordedGuid(nullptr, w.guid)) return kExitNotDetected;
    if (w.options.detectVersion[0]) {
        static_cast<void>(CopyText(w.target, w.options.detectVersion));  // the same capacity
    } else {
        wchar_t recorded[kVersionCapacity];
        if (ReadExactText(kDeployRecordKey, L"MediumVersion", recorded) != TextValue::kExact) return kExitNotDetected;
        NormaliseVersion(recorded, w.target);
    }
    wchar_t installed[kVersionCapacity];
    if (!GetInstalledVersion(w.guid, installed).ok() || !IsAtLeast(installed, w.target)) return kExitNotDetected;
    ExactText pending;
    ReadExactText(kRunOnceKey, kRunOnceValue, &pending);
    if (pending.state != TextValue::kMissing) return kExitNotDetected;
    if (!FormatW(w.text, L"KORVELL Tessaline %s is installed (%s or newer asked for); nothing is pending\n", installed,
                 w.target))
        return kExitNotDetected;
    return WriteTraceLine(GetStdHandle(STD_OUTPUT_HANDLE), w.text) ? kExitSuccess : kExitNotDetected;
}

}  // namespace

DWORD DeployMain(const wchar_t* commandText) {
    HeapBlock block(sizeof(Work));
    if (!block.valid()) return kExitFailed;
    Work* work = new (block.get()) Work();
    DWORD exitCode = kExitUsage;
    if (!ReadDeployOptions(commandText, &work->options)) {
        WriteTraceLine(GetStdHandle(STD_ERROR_HANDLE), kUsage);
    } else {
        switch (work->options.command) {
        case DeployCommand::kHelp:
            WriteTraceLine(GetStdHandle(STD_OUTPUT_HANDLE), kUsage);
            exitCode = kExitSuccess;
            break;
        case DeployCommand::kDetect: exitCode = Detect(*work); break;
        case DeployCommand::kFinish: exitCode = Finish(*work); break;
        case DeployCommand::kDeploy: exitCode = Deploy(*work); break;
        }
    }
    work->~Work();
    return exitCode;
}
