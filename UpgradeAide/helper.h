// The upgrade helper's routines.
//
// Every routine that can fail shows its own error box before it answers
// the failure; its caller shows nothing more. The helper writes no trace
// line for a box.
#pragma once

#include "error_codes.h"
#include "medium_files.h"

#include <stddef.h>

// The arguments after the program name, split by the system's rules;
// answers the exit code: 1 when both jobs succeeded, -1 after any failure
// (its box has been shown). The checks run in this order: the count
// (0x80800101, 0x80800204), the setup folder (0x80800303: nothing there, too
// long, or holding "%"; a relative one is made absolute), the switch
// (0x80800402). (helper_main.cpp)
int HelperMain(int argc, const wchar_t* const* argv);

// The leftover removal: checks the three delete lists of the machine's
// family (0x8082010b), the library (0x8082020b missing, 0x80820334 not
// loaded, 0x80820435 / 0x80820535 an export missing, the library freed
// before that box), what the registration needs (RegistrationBlocker's
// code) and makes the setup copy that it registers (MakeSetupCopy's code,
// setup_copy.h; its folder goes to `setupCopy`); only then hands every
// existing component folder with its delete list to the library's export
// of its row, whatever the calls answer. 1: the whole component table was
// worked through; 0: nothing was removed, and no copy is left.
// (leftover_removal.cpp)
int UnInstMOXIFiles(const wchar_t* setupFolder, wchar_t (&setupCopy)[kPathCapacity]);

// The three delete lists the leftover removal needs on a machine of
// `family`, in the order it checks them: the Toolcase list, the common
// list, the family's own list.
void RequiredDeleteLists(int family, const wchar_t* (&lists)[3]);

// An existence test of a delete list (the routine keeps the name its trace
// line and support staff know): <setup folder>\Upgrade\<delete list> as a
// narrow path into `path`, traced ("SettingFile[...]") and tested. 1 when
// something is there. A path that
// does not fit `capacity` or that the ANSI code page cannot hold exactly is
// never narrowed: 0, with the wide path traced.
int GetSettingFile(const wchar_t* setupFolder, const wchar_t* deleteList, NarrowBuffer path);

// Registers "<setup folder>\Setup.exe" (with " /s" in silent mode) as the
// RunOnce value SetupMOXI for the next logon; the entry hands it the setup
// copy's folder, so that the command runs the copy. 0 with 0x8081010b when no
// program file is there, 0x8081031f when the key does not open for
// writing, 0x80810221 when the value is not written. (runonce_registration.cpp)
int RegistRunOnce(const wchar_t* setupFolder, int silent);

// Where RegistRunOnce writes (HKLM, the 32-bit view), and the command it
// writes there for `installer`: the path quoted, " /s" after it in silent
// mode; false when it does not fit. The deployment runner recognises the
// helper's registration by the same composition.
extern const wchar_t kRunOnceKey[];    // "SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce"
extern const wchar_t kRunOnceValue[];  // "SetupMOXI"
[[nodiscard]] bool ComposeRunOnceCommand(WideBuffer command, const wchar_t* installer, int silent);

// What would stop RegistRunOnce on this machine, checked before anything is
// removed: the code of its box (a missing installer, a RunOnce key that
// cannot be opened for writing), or 0. Shows nothing, traces nothing.
ErrorCode RegistrationBlocker(const wchar_t* setupFolder);

// The helper's trace line, on its standard output, in debug mode only.
// (helper_trace.cpp)
int HelperTrace(const wchar_t* fmt, ...);
