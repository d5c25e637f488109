// The trial load of a medium's removal library: this program started again
// in a hidden mode loads the library exactly as the helper does, asks for
// both exports and frees it, so that what only the loader decides
// (relocations, the functions it imports, DllMain) the loader decides. The
// library is the medium's, which anyone may have written: its start-up code
// runs only there, confined.
//
// The trial runs in a job that kills every process in it when the trial
// ends (nothing the library starts outlives it), under a restricted copy
// of this program's token (Administrators for denying only, no privilege
// but the one every process has, low integrity where the system has it),
// with no console and no inherited handle but its end of one pipe. Its
// verdict travels on that pipe with a value drawn here that the trial
// reads before the library loads; any other ending (an exit code, a crash,
// a verdict without the value) is no verdict. What the library could only
// forge by searching the trial's memory is whether it loaded: which names
// it exports the file's own export table decides, never the trial.
#pragma once

#include <windows.h>

extern const wchar_t kTrialLoadSwitch[];  // "--trial-load"
const DWORD kTrialMilliseconds = 15000;

struct TrialOutcome {
    enum Kind {
        kLoaded,       // it loaded; `found` has bit i set when GetProcAddress resolved names[i]
        kNotLoaded,    // it did not load the way the helper loads it
        kHung,         // no verdict within kTrialMilliseconds
        kEnded,        // the trial ended without a verdict, with `exitCode` (a crash: its exception code)
        kNotConfined,  // the trial could not be confined, so it did not run (`windowsError`)
    };
    Kind kind;
    DWORD found;
    DWORD exitCode;
    DWORD windowsError;
};

// Starts the trial on the library at `path` (absolute) and waits for its
// verdict, at most kTrialMilliseconds; when it returns, no process of the
// trial is left.
TrialOutcome RunTrialLoad(const wchar_t* path);

// The trial's side, "MediumCheck.exe --trial-load <pipe handle> <library>":
// answers the exit code; what counts is the verdict on the pipe.
int TrialLoadLibrary(const wchar_t* pipe, const wchar_t* path);
