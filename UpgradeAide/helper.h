// The upgrade helper's routines, in the order its entry (HelperMain) takes
// them: the arguments, the checks of what the run needs, the setup copy,
// the removal, the registration.
//
// Every routine that can fail answers a Result (result.h): the code of its
// error box and the Windows error behind it. It shows nothing itself; the
// entry frees what must go first (the removal library) and is the one place
// that shows the box. The helper writes no trace line for a box.
#pragma once

#include "Purgekit.h"
#include "error_codes.h"
#include "hardware_family.h"
#include "medium_files.h"
#include "result.h"
#include "scoped_handles.h"
#include "setup_copy.h"

#include <stddef.h>

// ---------------------------------------------------------------- entry (helper_main.cpp)

// The process's command line (GetCommandLineW), the program's name first;
// answers the exit code: 1 when both jobs succeeded, -1 after any failure
// (its box has been shown). `random` draws the setup copy's names
// (SystemRandom in the shipped program).
int HelperMain(const wchar_t* commandLine, RandomSource random);

namespace helper {
// The helper's error box of `code`: the fixed caption "KORVELL Tessaline"
// whatever the user's language, OK, the error icon; no trace line.
// (error_box_helper.cpp)
void ErrCodeBox(ErrorCode code);
}  // namespace helper

// ---------------------------------------------------------------- arguments (helper_arguments.cpp)

struct HelperArguments {
    wchar_t setupFolder[kPathCapacity] = {};
    int silent = 0;
};

// Reads the arguments after the program's name as the platform does, but
// for one thing: a double quote never belongs to an argument (no folder
// holds one). Characters up to U+0020 outside double quotes end an
// argument (the launcher's rule for its program name), a double quote
// switches between outside and inside and is dropped, a run of backslashes
// before a quote is halved, rounded up, and any other character stands for
// itself. So "M:\" is the drive root M:\ (where the platform would read an
// escaped quote), and "M:\\" and "M:\." are what the platform reads.
// Checks them in this order and sets gbDebug: the count
// (kErrTooManyArguments, kErrNoArgument), the setup folder
// (kErrSetupFolderMissing: nothing there, too long, or holding "%"; a
// relative one is made absolute), the switch (kErrUnknownSwitch).
Result ReadHelperArguments(const wchar_t* commandLine, HelperArguments* arguments);

// The command line split as above: how many arguments follow the program's
// name (0 to 3, 3 for three or more), and the first two, each with whether
// it fitted its buffer (an argument that does not fit is left empty).
struct SplitArguments {
    unsigned count = 0;
    wchar_t folder[kPathCapacity];
    wchar_t switchText[kSwitchCapacity];
    bool folderFits = false;
    bool switchFits = false;
};
void SplitHelperCommandLine(const wchar_t* commandLine, SplitArguments* split);

// The next argument at `*at` by that rule, into `word` of `capacity`
// characters (`*fits` false, and `word` empty, when it does not fit; `word`
// may be null with capacity 0 for one that is not kept); `*at` moves past
// it. False when only separators are left. The medium checker reads its own
// command line so too.
bool NextCommandLineArgument(const wchar_t** at, wchar_t* word, size_t capacity, bool* fits);

// ---------------------------------------------------------------- leftover removal (leftover_removal.cpp)

// The removal library, loaded, with both exports found, and the family whose
// list the last row takes.
struct RemovalLibrary {
    LibraryHandle module;
    PurgekitRemoveFunction removeFiles = nullptr;    // RemoveFilses
    PurgekitRemoveFunction removeFilesSP = nullptr;  // RemoveFilseSP
    int family = kFamilyB;
};

// What the leftover removal needs, checked before anything is removed: the
// machine's family, its three delete lists (kErrDeleteListMissing, each
// traced "SettingFile[...]" as it is tested), the library
// (kErrRemovalLibraryMissing, kErrRemovalLibraryNotLoaded) and both exports
// (kErrNoRemoveFilses, kErrNoRemoveFilseSP). On success `library` holds it
// loaded; on failure nothing is loaded.
Result PrepareUnInstMOXIFiles(const wchar_t* setupFolder, RemovalLibrary* library);

// Hands every existing component folder with its delete list to the
// library's export of its row, in table order, whatever the calls answer.
// Cannot fail: a missing folder or list skips its row.
void UnInstMOXIFiles(const RemovalLibrary& library, const wchar_t* setupFolder);

// The three delete lists the leftover removal needs on a machine of
// `family`, in the order it checks them: the Toolcase list, the common
// list, the family's own list.
void RequiredDeleteLists(int family, const wchar_t* (&lists)[3]);

// An existence test of a delete list (the routine keeps the name its trace
// line and support staff know): <setup folder>\Upgrade\<delete list> as a
// narrow path into `path`, traced ("SettingFile[...]") and tested. 1 when
// something is there. A path that does not fit `path` or that the ANSI code
// page cannot hold exactly is never narrowed: 0, with the wide path traced.
int GetSettingFile(const wchar_t* setupFolder, const wchar_t* deleteList, NarrowBuffer path);

// ---------------------------------------------------------------- registration (runonce_registration.cpp)

// Where RegistRunOnce writes (HKLM, the 32-bit view), and the command it
// writes there for `installer`: the path quoted, " /s" after it in silent
// mode; false when it does not fit. The deployment runner recognises the
// helper's registration by the same composition.
extern const wchar_t kRunOnceKey[];    // "SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce"
extern const wchar_t kRunOnceValue[];  // "SetupMOXI"
[[nodiscard]] bool ComposeRunOnceCommand(WideBuffer command, const wchar_t* installer, int silent);

// The RunOnce key, opened for setting values before anything is removed.
struct PreparedRegistration {
    KeyHandle key;
    int silent = 0;
};

// What the registration needs, checked before anything is removed:
// <setup folder>\Setup.exe (kErrRegisterSetupMissing, no program file
// there) and the RunOnce key opened for writing (kErrRunOnceKeyNotOpened;
// never created). On a failure the trace lines of the registration are
// written as far as it got ("Setup File[...]", then "Setup Command[...]").
Result PrepareRegistRunOnce(const wchar_t* setupFolder, int silent, PreparedRegistration* registration);

// Registers "<copy folder>\Setup.exe" (with " /s" in silent mode) as the
// RunOnce value SetupMOXI in the prepared key, so that the next logon runs
// the setup copy: traced "Setup File[...]" and "Setup Command[...]".
// kErrRegisterSetupMissing when no program file is there,
// kErrRunOnceNotWritten when the value is not written.
Result RegistRunOnce(PreparedRegistration& registration, const wchar_t* copyFolder);

// ---------------------------------------------------------------- trace (helper_trace.cpp)

// The helper's trace line, on its standard output, in debug mode only.
int HelperTrace(const wchar_t* fmt, ...);
