// The medium checker: reads a medium the way the launcher and the helper
// will, with their own routines, and says what would go wrong on a user's
// PC before the medium ships. It never runs or loads anything from it.
#pragma once

#include "code_text.h"

#include <string>
#include <vector>

// One line of the report: a finding's severity, the short name a script
// or test can rely on, and what it says. An error is a reason a run on one
// of the PCs the medium is meant for fails, waits for someone, or does the
// wrong thing, in silent mode as much as in any other: a medium without one
// is deployable, and a build job gates on the exit status alone. A warning
// is something a user would notice that cannot make a run fail (which
// versions it upgrades, an unsigned program's prompt); a note is what the
// checker cannot tell and the author should try, or an error the author's
// option has lowered.
struct Finding {
    enum Severity { kOk, kNote, kWarning, kError } severity;
    std::string check;  // e.g. "setup-version"
    std::wstring text;
};

struct CheckOptions;

class Report {
public:
    Report() = default;
    // Findings that the author's options lower (--interactive-only, --waive).
    explicit Report(const CheckOptions& options) : options_(&options) {}
    void Ok(const char* check, const std::wstring& text) { Add(Finding::kOk, check, text); }
    void Note(const char* check, const std::wstring& text) { Add(Finding::kNote, check, text); }
    void Warning(const char* check, const std::wstring& text) { Add(Finding::kWarning, check, text); }
    void Error(const char* check, const std::wstring& text) { Add(Finding::kError, check, text); }
    // A reason that only silent runs (/S, /SD) meet: an error, or a note for
    // a medium that --interactive-only says is never run silently.
    void SilentError(const char* check, const std::wstring& text);
    // A finding the author may know better of: as `severity`, or a note when
    // --waive names it (one of kWaivableChecks).
    void Waivable(Finding::Severity severity, const char* check, const std::wstring& text);
    bool Failed() const;
    const std::vector<Finding>& findings() const { return findings_; }
    // The other report's findings after these, in their order.
    void Append(const Report& other) {
        findings_.insert(findings_.end(), other.findings_.begin(), other.findings_.end());
    }

private:
    void Add(Finding::Severity severity, const char* check, const std::wstring& text);
    const CheckOptions* options_ = nullptr;
    std::vector<Finding> findings_;
};

// The findings --waive may name, each with the case it is for.
struct Waiver {
    const char* check;
    const wchar_t* forWhat;
};
extern const Waiver kWaivableChecks[4];

// What the author tells the checker.
struct CheckOptions {
    std::vector<std::wstring> installed;  // --installed: decisions to show
    std::vector<std::wstring> upgrades;   // --upgrades: versions that must be upgraded
    bool allow64Bit = false;              // --allow-64-bit: the fleet runs 64-bit Windows only
    bool switchesTried = false;           // --setup-switches-tried: Setup.exe /S and /s were tried
    bool interactiveOnly = false;         // --interactive-only: the medium is never run with /S or /SD
    std::vector<std::string> waived;      // --waive CHECK: those findings are notes
};

// What the checks learn and hand on to the later ones and the decisions.
struct MediumFacts {
    std::wstring folder;  // absolute
    CheckOptions options;
    std::wstring productGuid;   // empty when unreadable
    std::wstring setupVersion;  // normalised; meaningful only when setupRead
    bool setupRead = false;
    // The finding that says why Setup.exe's version is not read, for the
    // decisions to refer to; empty when it is read.
    std::string setupUnread;
};

// The checks, each adding its findings. A finding that follows from an
// earlier one is not made again: a path that does not fit where the medium
// lies is the location's finding, not also a file's. (medium_checks.cpp)
void CheckLocation(MediumFacts& facts, Report& report);
void CheckNamesInsideTheMedium(const MediumFacts& facts, Report& report);
void CheckLauncherFiles(MediumFacts& facts, Report& report);
void CheckHelperFiles(const MediumFacts& facts, Report& report);
void CheckRemovalLibrary(const MediumFacts& facts, Report& report);  // (library_check.cpp)
// The delete list at `path`, `name` in the upgrade folder, as the reference
// removal library reads it. (delete_list_check.cpp)
void CheckListNames(const std::wstring& path, const wchar_t* name, Report& report);

// The launcher's decision for each installed version: those that get the
// library staged, one older than the medium, the same, one newer, and the
// ones given with --installed and --upgrades. (decisions.cpp)
std::vector<std::wstring> DecisionLines(const MediumFacts& facts);
// --upgrades: an error for each version the launcher would not upgrade,
// with the versions as it reads them. (decisions.cpp)
void CheckUpgrades(const MediumFacts& facts, Report& report);
// The setup version as the launcher reads its numbers ("1" for "1, 0, 14,
// 0"), and whether that is every number written in it. (decisions.cpp)
bool ReadsAsWritten(const std::wstring& version, std::wstring* reading, std::wstring* unread);

// The whole check of the medium in `folder` (a path as given): prints the
// report and answers the exit status, 0, 1, or 2 when there is no such
// folder. (medium_check_main.cpp)
int CheckMedium(const std::wstring& folder, const CheckOptions& options);
// Prints a line of the report: to a console as it is, to a file or pipe as
// UTF-8.
void Print(const std::wstring& line);
void PrintError(const std::wstring& line);  // the same, on standard error

// MediumCheck.exe assemble ...: arguments after the word "assemble"; answers
// the exit status. (assemble.cpp)
int Assemble(int argc, wchar_t** argv);
// The usage text, for --help and a wrong argument; a wrong argument's
// message with the usage, answering 2. (medium_check_main.cpp)
void PrintUsage(bool toError);
int UsageErrorText(const std::wstring& what);
// One of the check's options at argv[*i] (moving *i past its values): 1
// taken, 0 none of them, -1 one without the value it needs or with one it
// does not take, `wrong` then saying which.
int TakeCheckOption(int argc, wchar_t** argv, int* i, CheckOptions* options, std::wstring* wrong);

// The template's placeholders: the product GUID of its settings file, and
// the mark of its Setup.iss. (assemble.cpp)
extern const wchar_t kTemplateGuid[];
extern const char kTemplateResponseMark[];

// The five code pages of the launcher's languages, 1252 first.
extern const unsigned int kLanguageCodePages[5];
