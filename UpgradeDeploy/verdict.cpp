#include "deploy.h"

#include "bounded_text.h"

namespace {

void Say(Verdict* verdict, DWORD exitCode, const wchar_t* outcome, const wchar_t* fmt, ...) {
    verdict->exitCode = exitCode;
    verdict->outcome = outcome;
    va_list args;
    va_start(args, fmt);
    // Every part is bounded far below the capacity; a reason that does not
    // fit is still the failure it names.
    if (!VFormatW(verdict->reason, fmt, args)) static_cast<void>(CopyText(verdict->reason, L"(reason too long)"));
    va_end(args);
}

// What each code means, in the table's own words, for whoever reads the
// record: the code alone sends an administrator to the documents.
struct Meaning {
    ErrorCode code;
    const char* text;
};
#define KORVELL_MEANING_ROW(name, code, routine, meaning) {code, meaning},
const Meaning kMeanings[] = {KORVELL_ERROR_CODES(KORVELL_MEANING_ROW)};
#undef KORVELL_MEANING_ROW

const char* MeaningOf(ErrorCode code) {
    for (const Meaning& meaning : kMeanings)
        if (meaning.code == code) return meaning.text;
    return "a code of another release";
}

const wchar_t* ProgramOf(const SeenBox& box) {
    if (CompareNoCaseAscii(box.program, kLauncherExeName) == 0) return L"the launcher";
    if (CompareNoCaseAscii(box.program, kHelperExeName) == 0) return L"the helper";
    return box.program;
}

// The run itself: it started, ended by itself, no crash, no box of the
// programs. False with the reason said.
bool RunWentThrough(const WatchedRun& run, const MediumFacts& medium, const PcFacts& before, Verdict* verdict) {
    if (!run.started) {
        Say(verdict, kExitFailed, L"failed", L"the program could not be started (Windows error %u)", run.startError);
        return false;
    }
    if (run.timedOut) {
        Say(verdict, kExitFailed, L"failed", L"the time limit ran out after %u s; %s", run.elapsedMs / 1000,
            run.leftRunning ? L"some processes of the run could not be ended" : L"every process of the run was ended");
        return false;
    }
    if (run.crashed) {
        Say(verdict, kExitFailed, L"failed", L"a program of the run crashed; every process of the run was ended");
        return false;
    }
    for (unsigned i = 0; i < run.boxCount; ++i) {
        const SeenBox& box = run.boxes[i];
        if (box.answer.kind == BoxKind::kProgramsError) {
            // The runner read the launcher's facts as the launcher does: its
            // own reading of the same failure has the Windows error behind it.
            const Result* reads[] = {&medium.guidRead, &medium.setupRead, &before.installedRead};
            for (const Result* read : reads)
                if (read->code == box.answer.code && read->windowsError) {
                    Say(verdict, kExitFailed, L"failed",
                        L"%s's box 0x%08x: %S (the same reading here: Windows error %u)", ProgramOf(box),
                        box.answer.code, MeaningOf(box.answer.code), read->windowsError);
                    return false;
                }
            Say(verdict, kExitFailed, L"failed", L"%s's box 0x%08x: %S", ProgramOf(box), box.answer.code,
                MeaningOf(box.answer.code));
            return false;
        }
        if (box.answer.kind == BoxKind::kProgramsMessage) {
            Say(verdict, kExitFailed, L"failed", L"%s's box \"%s\"", ProgramOf(box), box.text);
            return false;
        }
    }
    return true;
}

bool SameText(const ExactText& a, const ExactText& b) { return a.state == b.state && TextEquals(a.text, b.text); }

}  // namespace

void JudgeFinish(const WatchedRun* run, const wchar_t* installed, const wchar_t* target, Verdict* verdict) {
    if (!run) {
        if (!target[0])
            Say(verdict, kExitFailed, L"failed",
                L"nothing is pending, and no version is recorded to compare the product with");
        else if (IsAt(installed, target))
            Say(verdict, kExitSuccess, L"nothing to do", L"nothing is pending; KORVELL Tessaline %s is installed",
                installed);
        else
            Say(verdict, kExitFailed, L"failed", L"nothing is pending, and the product is at \"%s\", not %s", installed,
                target);
    } else if (!run->started) {
        Say(verdict, kExitFailed, L"failed", L"the registered installer could not be started (Windows error %u)",
            run->startError);
    } else if (run->timedOut || run->crashed) {
        Say(verdict, kExitFailed, L"failed", L"the installer %s; every process of the run was ended",
            run->timedOut ? L"did not end within the time limit" : L"crashed");
    } else if (!IsAt(installed, target)) {
        Say(verdict, kExitFailed, L"failed", L"the installer ended with the product at \"%s\", not %s", installed,
            target);
    } else {
        Say(verdict, kExitSuccess, L"finished", L"KORVELL Tessaline %s installed", installed);
    }
}

bool IsAtLeast(const wchar_t* installed, const wchar_t* target) {
    return installed[0] && target[0] && PlanUpgrade(installed, target).decision == kNothing;
}

bool IsAt(const wchar_t* installed, const wchar_t* target) {
    return installed[0] && target[0] && CompareVersion(installed, target) == 0;
}

void JudgeDeploy(const DeployCase& deploy, Verdict* verdict) {
    const WatchedRun& run = *deploy.run;
    const PcFacts& before = *deploy.before;
    const PcFacts& after = *deploy.after;
    const MediumFacts& medium = *deploy.medium;
    if (!RunWentThrough(run, medium, before, verdict)) return;
    if (!deploy.planned) {
        Say(verdict, kExitFailed, L"failed", L"does not add up: the launcher could not decide, and showed no box");
        return;
    }
    if (run.exitCode != 0) {
        Say(verdict, kExitFailed, L"failed", L"the launcher ended with exit code %u, which it never gives",
            run.exitCode);
        return;
    }
    switch (deploy.plan.decision) {
    case kNothing:
        if (run.processes > 1 || !TextEquals(before.installed, after.installed) ||
            !SameText(before.runOnce, after.runOnce)) {
            Say(verdict, kExitFailed, L"failed",
                L"does not add up: the product is up to date, and yet the run started %u processes, the product is "
                L"at \"%s\" after it, or the next logon's command changed",
                run.processes, after.installed);
            return;
        }
        Say(verdict, kExitSuccess, L"nothing to do", L"KORVELL Tessaline %s is installed, the medium holds %s",
            after.installed, medium.setupVersion);
        return;
    case kFreshInstall:
        if (!run.setupRan) {
            Say(verdict, kExitFailed, L"failed", L"does not add up: nothing is installed, and Setup.exe did not run");
        } else if (!medium.setupVersion[0]) {
            Say(verdict, kExitFailed, L"failed",
                L"Setup.exe ran, but its version is unreadable (0x%08x), so the product cannot be confirmed at it",
                medium.setupRead.code);
        } else if (!after.installed[0]) {
            Say(verdict, kExitFailed, L"failed", L"Setup.exe ended, and the product's uninstall record is not there");
        } else if (!IsAt(after.installed, medium.setupVersion)) {
            Say(verdict, kExitFailed, L"failed", L"Setup.exe ended with the product at %s, not at the medium's %s",
                after.installed, medium.setupVersion);
        } else {
            Say(verdict, kExitSuccess, L"installed", L"KORVELL Tessaline %s installed", after.installed);
        }
        return;
    case kUpgrade:
        if (deploy.registration == Registration::kNone) {
            Say(verdict, kExitFailed, L"failed", L"the upgrade registered nothing for the next logon");
        } else if (deploy.registration == Registration::kOther || !deploy.helpersCopy) {
            Say(verdict, kExitFailed, L"failed",
                L"the RunOnce value SetupMOXI is not the helper's command for a setup copy of its own");
        } else if (SameText(before.setupCopy, after.setupCopy)) {
            Say(verdict, kExitFailed, L"failed",
                L"the RunOnce value SetupMOXI is an earlier run's: this run made no setup copy");
        } else if (deploy.registration == Registration::kNormal) {
            Say(verdict, kExitFailed, L"failed",
                L"the installer is registered without /s: at the next logon it would wait for answers (the "
                L"medium's batch file does not hand the switch on)");
        } else if (!TextEquals(before.installed, after.installed)) {
            Say(verdict, kExitFailed, L"failed", L"does not add up: the product went from %s to %s before the restart",
                before.installed, after.installed);
        } else {
            Say(verdict, kExitRestartNeeded, L"staged",
                L"KORVELL Tessaline %s is replaced by %s at the next logon; restart the PC", before.installed,
                medium.setupVersion);
        }
        return;
    }
}
