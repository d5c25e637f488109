// The upgrade launcher's routines, in the order a run meets them.
//
// Every routine that can fail answers a Result (result.h): the code of its
// error box and the Windows error behind it. It shows nothing itself; the
// entry (LauncherMain) is the one place that shows the box and ends the run.
#pragma once

#include "compare_version.h"
#include "error_codes.h"
#include "medium_files.h"
#include "result.h"
#include "upgrade_plan.h"

#include <stddef.h>

const size_t kMessageCapacity = 260;
const size_t kGuidCapacity = 64;
const size_t kVersionCapacity = 32;
const size_t kBatchParamsCapacity = 520;

// ---------------------------------------------------------------- command line (command_line.cpp)

// The command-line text after the program name: skips the program name (a
// quoted one whole; a character up to U+0020 outside quotes ends it) and
// the blanks after it. Never null.
const wchar_t* CutCommandLine(const wchar_t* processCommandLine);

// What the command line asks for.
struct CommandLine {
    int silent = 0;
    // With a message to show: the text that fills its "%s", in `text`, and
    // whether it was cut to fit there.
    const wchar_t* argument = nullptr;
    bool argumentCut = false;
    wchar_t text[kPathCapacity] = {};
};

// Sets silent mode (in `parsed`) and gbDebug from the one optional switch.
// Answers 0 when the run goes on, else the message the entry shows
// (kMsgTooManyParameters or kMsgInvalidSwitch) with parsed->argument.
// Writes no trace line.
unsigned ParseCommandLine(const wchar_t* commandLine, CommandLine* parsed);

// Trims white space at both ends in place (white space as the runtime's
// iswspace classes it); answers `text`. (sz_trim.cpp)
wchar_t* szTrim(wchar_t* text);

// ---------------------------------------------------------------- setup folder (setup_folder.cpp)

// The folder of the launcher's own file, without a trailing backslash but
// at a drive root ("D:\"). kErrOwnPathUnavailable when its path is
// unavailable, cut, or holds "%" (see IsUsableSetupFolder);
// kErrOwnPathNoFileName when no file name can be removed from it.
Result GetSetupFolder(wchar_t (&setupFolder)[kPathCapacity]);

// 1 when something (a file or a folder) is at <setup folder>\Setup.iss.
// Shows nothing: the entry shows message 132 for a 0. Traces the path first.
int CheckIssFile(const wchar_t* setupFolder);

// ---------------------------------------------------------------- versions

// The product GUID of the settings file into `productGuid` (at most 63
// characters; the profile reader cuts a longer one). kErrProductGuidMissing
// when it is missing, empty or holds a character no product code has (it
// goes unquoted into a command line and into a registry path).
// (product_guid.cpp)
Result GetProductGUID(const wchar_t* setupFolder, wchar_t (&productGuid)[kGuidCapacity]);

// The installed version, normalised, from the product's uninstall record:
// the version, or the empty text when the key does not open (nothing
// installed); kErrDisplayVersionUnread when the key opens but its
// DisplayVersion cannot be read or does not end within 32 characters.
// (installed_version.cpp)
Result GetInstalledVersion(const wchar_t* productGuid, wchar_t (&installed)[kVersionCapacity]);

// The ProductVersion of Setup.exe's first translation, normalised; the code
// of the step that failed: kErrSetupExeMissing no program file there, then
// the codes of ReadSetupProductVersion. (setup_version.cpp)
Result GetSetupVersion(const wchar_t* setupFolder, wchar_t (&setupVersion)[kVersionCapacity]);

// The ProductVersion text of the first translation of the version resource
// of the program file at `path`, as the platform's version reader
// (GetFileVersionInfoW, VerQueryValueW) finds it in the loader's image of
// the file, but from one reading of the file alone (see pe_file.h). Codes:
// kErrNoSafeVersionInfo no version resource the reader can take safely
// (also a file the platform's reader would read outside its copy of, one
// past the reader's bounds — an image of more than 64 MiB, a version
// resource of more than 256 KiB — and a version block in the 16-bit
// layout), kErrVersionInfoNoMemory, kErrVersionInfoUnread the file not
// read, kErrNoTranslationTable, kErrNoProductVersion no ProductVersion of
// up to 31 characters in the first translation. Shows nothing, traces
// nothing. (version_reader.cpp)
Result ReadSetupProductVersion(const wchar_t* path, wchar_t (&text)[kVersionCapacity]);

// A version text as the decision compares it: `text` trimmed in place,
// then everything before the first dot or ASCII digit dropped (the empty
// text when there is none); the result, at most 31 characters, is in
// `version`. (version_text.cpp)
void NormaliseVersion(wchar_t* text, wchar_t (&version)[kVersionCapacity]);

// The facts of the upgrade decision as the launcher holds them.
struct LauncherFacts {
    wchar_t installed[kVersionCapacity] = {};  // empty: nothing installed
    wchar_t setup[kVersionCapacity] = {};      // read only when a version is installed
    int family = kFamilyNotRead;               // read only where the plan needs it
};

// Gathers the versions in the launcher's order and plans once: the
// installed version (into facts.installed whenever one was found, also when
// the setup version then fails), and only when one is installed the setup
// version. The plan goes to `plan`; a failure is the code of the version
// that was not read. The family is not read here: the entry reads it after
// the reboot question, where plan->familyMatters. (upgrade_decision.cpp)
Result CheckUpgrade(const wchar_t* setupFolder, const wchar_t* productGuid, LauncherFacts& facts, UpgradePlan* plan);

// ---------------------------------------------------------------- starts

// Starts Setup.exe through the shell, with the parameter text " /S" in
// silent mode and none otherwise. kErrInstallerMissing when no program file
// is there (the shell is not called), kErrInstallerNotStarted with the
// shell's answer when it is 32 or less. (exec_setup.cpp)
Result ExecSetup(const wchar_t* setupFolder, int silent);

// Copies Upgrade\Purgekit.dll into the package folder (where
// StagesLibrary). kErrStageLibraryMissing when the library is missing,
// kErrPackageFolderMissing when the package folder is, kErrStageCopyFailed
// when the copy fails. (upgrade_launch.cpp)
Result CopyUnInstDll(const wchar_t* setupFolder);

// Starts Upgrade\UpgradeMOXI.bat through the shell with "<setup folder>"
// <GUID> and the switch of the modes (" /S", " /D", " /SD" or nothing),
// minimised unless in debug mode. kErrBatchMissing when no program file is
// there, kErrBatchNotStarted with the shell's answer when it is 32 or
// less. (upgrade_launch.cpp)
Result ExecUpgradeBatch(const wchar_t* setupFolder, const wchar_t* productGuid, int silent);

// ---------------------------------------------------------------- entry (launcher_main.cpp)

// A whole run on the command-line text; answers the exit code, always 0.
int LauncherMain(const wchar_t* commandLine);

// ---------------------------------------------------------------- boxes and trace (message_boxes.cpp)

namespace launcher {
// The launcher's error box of `code`: its error text traced (in debug
// mode) and then shown under the caption of message 103, OK, the error
// icon. Returns when the user has closed it; also in silent mode.
void ErrCodeBox(ErrorCode code);
}  // namespace launcher

// Shows a finished text in the launcher's box: the caption of message 103,
// OK, the error icon. Writes no trace line.
void ErrMsgBox(const wchar_t* text);

// Shows `text` under the caption of message 103 with the box type `type`
// (MessageBoxW's flags); answers the button pressed.
int ShowLauncherBox(const wchar_t* text, unsigned int type);

// Shows message `id` of the string table in ErrMsgBox: with `arg`, the
// message's one "%s" filled with it (`argCut`: the argument was cut before,
// and is marked as cut); without, the message as it is, never as a format.
void ShowMessage(unsigned int id, const wchar_t* arg = nullptr, bool argCut = false);

// The upgrade branch's question, message 131 (Yes, No as the default):
// false when the user answers No.
bool AgreesToReboot();

// The launcher's trace line: appended, in debug mode only, to the log
// beside its program file (its path without the file name's extension,
// followed by ".log"), and only while that is a plain file with a single
// name on disk. Answers the characters written, 0 when nothing was.
// (debug_log.cpp)
int DebugLog(const wchar_t* fmt, ...);
