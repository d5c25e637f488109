// The deployment runner's routines: what a fleet's deployment tool starts
// in place of the launcher. It runs the launcher silently, waits for
// everything the launcher starts, answers their boxes, and turns what it
// saw into an exit code the tools know and a record of the PC's outcome.
#pragma once

#include "error_codes.h"
#include "launcher.h"
#include "result.h"
#include "medium_files.h"
#include "scoped_handles.h"
#include "upgrade_plan.h"

#include <windows.h>

#include <stddef.h>

// ---------------------------------------------------------------- exit codes

// The codes every deployment tool knows (Windows Installer's own).
const DWORD kExitSuccess = 0;           // nothing to do, or installed, or finished
const DWORD kExitRestartNeeded = 3010;  // ERROR_SUCCESS_REBOOT_REQUIRED: staged for the next logon
const DWORD kExitFailed = 1603;         // ERROR_INSTALL_FAILURE: anything else, the reason in the record
const DWORD kExitNotDetected = 1;       // --detect: not up to date, or something pending
const DWORD kExitUsage = 87;            // ERROR_INVALID_PARAMETER: a command line the runner does not know

// ---------------------------------------------------------------- command line (deploy_options.cpp)

enum class DeployCommand { kDeploy, kFinish, kDetect, kHelp };

// Long enough for the installers of large suites, short enough that
// Intune (60 minutes) and PDQ (60) end nothing before the runner reports,
// and far below Configuration Manager's 120.
const unsigned kDefaultTimeLimitSeconds = 45 * 60;
const unsigned kMaxTimeLimitSeconds = 24 * 60 * 60;

struct DeployOptions {
    DeployCommand command = DeployCommand::kDeploy;
    unsigned timeLimitSeconds = kDefaultTimeLimitSeconds;
    // --detect VERSION: the version to reach, normalised; empty: the
    // medium's version as the last run recorded it.
    wchar_t detectVersion[kVersionCapacity] = {};
};

// Reads the command-line text after the program name:
//   (nothing) | --finish | --detect [VERSION] | --help, and --time-limit
//   SECONDS (1 to 86400) before or after the first two.
// Options are compared without regard to ASCII case. False for anything
// else; `options` then holds nothing meaningful.
bool ReadDeployOptions(const wchar_t* commandText, DeployOptions* options);

// ---------------------------------------------------------------- registry texts (exact_text.cpp)

// A REG_SZ value read as exactly what the helper writes: one text, its
// terminator the last code unit and the only null, fitting the buffer.
enum class TextValue { kMissing, kExact, kNotExact };

// The pure part, on the value's type and bytes; on anything but kExact the
// buffer holds the empty text.
TextValue ParseExactText(DWORD type, const BYTE* data, DWORD bytes, WideBuffer text);

// HKLM (32-bit view) `key`, value `name`. A key that does not open and a
// value that is not there are kMissing; a value too long for the buffer
// is kNotExact.
TextValue ReadExactText(const wchar_t* key, const wchar_t* name, WideBuffer text);

struct ExactText {
    TextValue state = TextValue::kMissing;
    wchar_t text[kPathCapacity] = {};
};
void ReadExactText(const wchar_t* key, const wchar_t* name, ExactText* value);

// ---------------------------------------------------------------- the facts (facts.cpp)

// What the medium beside the runner says, read with the launcher's own
// routines: its folder, the settings file's product GUID and Setup.exe's
// version, each with the Result of its reading.
struct MediumFacts {
    wchar_t folder[kPathCapacity] = {};    // the runner's own folder, as the launcher finds its own
    wchar_t launcher[kPathCapacity] = {};  // <folder>\UpgradeMOXI.exe
    bool launcherThere = false;
    wchar_t guid[kGuidCapacity] = {};  // empty unless read
    Result guidRead = Done();
    wchar_t setupVersion[kVersionCapacity] = {};  // empty unless read
    Result setupRead = Done();
};
// False when the runner's own folder cannot be had.
bool ReadMediumFacts(MediumFacts* medium);

// What the PC says, before and after a run.
struct PcFacts {
    wchar_t installed[kVersionCapacity] = {};  // normalised DisplayVersion; empty: not installed
    Result installedRead = Done();             // the record there, its version unreadable
    int family = kFamilyNotRead;
    bool packageFolder = false;  // <Program Files>\KORVELL\KORVELLTessaline is there
    ExactText runOnce;           // the RunOnce value SetupMOXI
    ExactText setupCopy;         // the helper's record of its copy
};
// `guid` empty: the product's record is not looked for.
void ReadPcFacts(const wchar_t* guid, PcFacts* pc);

// The launcher's plan for these facts, the family read where it matters as
// the launcher reads it; false when the launcher cannot plan (a version it
// needs is unreadable: it shows that box instead).
bool PlanFor(const MediumFacts& medium, PcFacts* pc, UpgradePlan* plan);

// ---------------------------------------------------------------- the next logon (next_logon.cpp)

enum class Registration {
    kNone,    // no RunOnce value
    kSilent,  // exactly the helper's command for its recorded copy, with /s
    kNormal,  // the same without /s
    kOther,   // anything else: not the helper's, or not for the recorded copy
};

// What the RunOnce value is against the helper's record of its copy, and
// the copy's Setup.exe it runs (empty unless kSilent or kNormal). Pure:
// whether the copy is one of the helper's own folders is asked apart.
Registration ClassifyRegistration(const ExactText& runOnce, const ExactText& setupCopy,
                                  wchar_t (&installer)[kPathCapacity]);

// The recorded copy is one the helper's record proves its own (IsProvenCopyFolder).
bool IsHelpersCopy(const ExactText& setupCopy);

// ---------------------------------------------------------------- watching a run (run_watch.cpp, box_answer.cpp)

const size_t kBoxTextCapacity = 256;
const size_t kProgramNameCapacity = 64;
const size_t kMaxBoxesKept = 16;

enum class BoxKind {
    kProgramsError,    // the launcher's or the helper's: "KORVELL Tessaline", "Upgrade error. [0x%08x]"
    kProgramsMessage,  // theirs with another text (the launcher's messages)
    kOther,            // any other box: the installer's, the system's
};

// The buttons a box shows (bit 1 << id for the ids 1 to 11) and the one
// that has BS_DEFPUSHBUTTON (0: none).
struct BoxButtons {
    unsigned shown = 0;
    int defaultId = 0;
};

struct BoxAnswer {
    BoxKind kind = BoxKind::kOther;
    ErrorCode code = 0;  // with kProgramsError
    int press = 0;       // the button to press; 0: none shown
};

// How a person answers a box that `program` (its image name) shows: OK on
// the launcher's and the helper's boxes, the default button on any other
// (OK, else Cancel, else No, where none is marked).
BoxAnswer AnswerBox(const wchar_t* program, const wchar_t* caption, const wchar_t* text, const BoxButtons& buttons);

// The code of an error text exactly as the programs write it, else 0.
ErrorCode ReadErrorText(const wchar_t* text);

// A button's name for the record ("OK", "Cancel", ...).
const wchar_t* ButtonName(int id);

struct SeenBox {
    wchar_t program[kProgramNameCapacity];  // the image name of the process that showed it
    wchar_t caption[kBoxTextCapacity];
    wchar_t text[kBoxTextCapacity];
    bool cut;  // caption or text longer than kept
    BoxAnswer answer;
};

class RunLog;

struct WatchedRun {
    bool started = false;
    DWORD startError = 0;
    DWORD exitCode = 0;  // of the program started
    bool timedOut = false;
    bool crashed = false;
    wchar_t crashedProgram[kProgramNameCapacity] = {};
    bool leftRunning = false;  // processes that could not be ended
    DWORD elapsedMs = 0;
    SeenBox boxes[kMaxBoxesKept];
    unsigned boxCount = 0;   // kept in boxes
    unsigned boxesSeen = 0;  // all of them
    unsigned processes = 0;  // started in the run, the first included
    bool helperRan = false;  // an UpgradeAide.exe among them
    bool setupRan = false;   // a Setup.exe among them
};

// Starts `application` with `commandLine` (written into; the platform may
// change it) in a job of its own, with `currentFolder` (null: the
// runner's), and waits until every process of the job has ended, the
// Wine desktop left out; meanwhile reads and answers every box of the
// job's processes. A debugger started for a crash counts as the crash: the
// run is ended. At the time limit every process of the job is ended.
// Each process and each box goes to `log` as it is seen.
void RunWatched(const wchar_t* application, wchar_t* commandLine, const wchar_t* currentFolder,
                unsigned timeLimitSeconds, RunLog& log, WatchedRun* run);

// ---------------------------------------------------------------- verdicts (verdict.cpp)

const size_t kReasonCapacity = 512;

struct Verdict {
    DWORD exitCode = kExitFailed;
    const wchar_t* outcome = L"failed";  // "nothing to do", "installed", "staged", "finished", "failed"
    wchar_t reason[kReasonCapacity] = {};
};

// Everything a deployment's verdict rests on.
struct DeployCase {
    const MediumFacts* medium;
    const PcFacts* before;
    bool planned;  // the launcher could plan (PlanFor)
    UpgradePlan plan;
    const WatchedRun* run;
    const PcFacts* after;
    Registration registration;  // after the run
    bool helpersCopy;           // the copy recorded after the run is one of the helper's own
};
void JudgeDeploy(const DeployCase& deploy, Verdict* verdict);

// --finish: the run of the registered installer (null: nothing was
// pending), and the product's version after it against `target`, the
// version of that installer (of the recorded copy's, when nothing was
// pending; empty when none could be read). Its boxes do not decide.
void JudgeFinish(const WatchedRun* run, const wchar_t* installed, const wchar_t* target, Verdict* verdict);

// Whether the launcher's plan for these versions is "nothing": the product
// at `target` or newer in the launcher's order.
bool IsAtLeast(const wchar_t* installed, const wchar_t* target);
// The same version in the launcher's order.
bool IsAt(const wchar_t* installed, const wchar_t* target);

// ---------------------------------------------------------------- the outcome record and log (run_log.cpp)

// HKLM\SOFTWARE\KORVELL\UpgradeDeploy (32-bit view).
extern const wchar_t kDeployRecordKey[];
// In <SystemRoot>\Logs\KORVELL, made with the helper's kSetupCopyDescriptor:
extern const wchar_t kDeployLogName[];     // "UpgradeDeploy.log"
const DWORD kLogRotateBytes = 256 * 1024;  // a longer log becomes UpgradeDeploy.1.log

// The record's values, gathered during a run and written at its end.
struct DeployRecord {
    const wchar_t* command = L"";  // "deploy", "finish"
    wchar_t started[32] = {};      // UTC, "2024-05-02T09:14:03Z"
    const wchar_t* medium = L"";
    const wchar_t* guid = L"";
    const wchar_t* mediumVersion = L"";
    const wchar_t* versionBefore = L"";
    const wchar_t* versionAfter = L"";
    const wchar_t* decision = L"";
    const wchar_t* registered = L"";
    const wchar_t* setupCopy = L"";
    const WatchedRun* run = nullptr;
};

// The run's log and record. Opening it makes the state folder (where
// missing, with its protected descriptor), checks it and the log as real,
// single-named entries before a byte is written, and marks the record
// "running", so that a runner ended from outside leaves 1603 behind.
class RunLog {
public:
    RunLog();
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    void Open(const wchar_t* command, const wchar_t* firstLine);
    // One line of the log, "  " in front; dropped without a word when it
    // does not fit or cannot be written.
    void Line(const wchar_t* fmt, ...);
    // Copies the runner's own program file into the state folder for
    // detection rules (unless it runs from there); says so in the log.
    void KeepRunner();
    // Writes the record and the result line (also on standard output) and
    // answers the verdict's exit code.
    DWORD Close(DeployRecord& record, const Verdict& verdict);

    const wchar_t* logPath() const { return logPath_; }
    const wchar_t* keptPath() const { return keptPath_; }

private:
    FileHandle folder_;
    FileHandle log_;
    wchar_t folderPath_[kPathCapacity] = {};
    wchar_t logPath_[kPathCapacity] = {};
    wchar_t keptPath_[kPathCapacity] = {};
    wchar_t started_[32] = {};
};

// The UTC time as "2024-05-02T09:14:03Z".
void FormatUtcNow(wchar_t (&text)[32]);

// ---------------------------------------------------------------- the roads (deploy_main.cpp)

// A whole run on the command-line text after the program name; answers the
// exit code.
DWORD DeployMain(const wchar_t* commandText);
