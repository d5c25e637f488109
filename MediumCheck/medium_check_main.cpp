// MediumCheck.exe <medium folder> [options]
// MediumCheck.exe assemble --installer FOLDER --guid GUID --lists FOLDER --out FOLDER [options]
//
// Says before a medium ships whether it will work and what the launcher
// will decide; or lays a medium out from a release and checks it. Exit
// status: 0 the medium works on every PC it is meant for, silent runs
// included (a warning never makes a run fail), 1 it has a problem, 2 a
// usage error (or, for assemble, a medium that could not be laid out).
#include "medium_check.h"

#include "helper.h"

#include "medium_files.h"
#include "setup_copy_check.h"
#include "system_dlls.h"
#include "trial_load.h"

#include <string.h>
#include <windows.h>

#include <vector>

namespace {

void Write(DWORD which, const std::wstring& line) {
    const std::wstring text = line + L"\n";
    HANDLE out = GetStdHandle(which);
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, text.c_str(), static_cast<DWORD>(text.size()), &written, NULL);
        return;
    }
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), NULL, 0, NULL, NULL);
    std::string utf8(bytes > 0 ? static_cast<size_t>(bytes) : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0], bytes, NULL, NULL);
    WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, NULL);
}

const wchar_t* const kUsage[] = {
    L"usage: MediumCheck.exe <medium folder> [--upgrades VERSION...] [--installed VERSION]...",
    L"                       [--allow-64-bit] [--setup-switches-tried] [--interactive-only] [--waive CHECK]...",
    L"       MediumCheck.exe assemble --installer FOLDER --guid GUID --lists FOLDER --out FOLDER",
    L"                       [--library FILE] [--force] [the check's options]",
    L"       MediumCheck.exe --help",
    L"",
    L"Checks an upgrade medium before it ships: every file of its layout, the product GUID,",
    L"Setup.exe's version and installer kind, the batch file, the removal library's exports,",
    L"the delete lists, the names and paths; then lists the launcher's decision for the",
    L"installed versions that matter.",
    L"  --upgrades VERSION...   the installed versions the medium must upgrade (up to the next",
    L"                          option): an error for each the launcher would not upgrade",
    L"  --installed VERSION     also list the launcher's decision over VERSION",
    L"  --allow-64-bit          every PC of the fleet runs 64-bit Windows: a 64-bit Setup.exe is",
    L"                          no error",
    L"  --setup-switches-tried  Setup.exe /S and Setup.exe /s were tried and each installs",
    L"                          silently: an installer kind known not to take them is no error",
    L"  --interactive-only      the medium is never run with /S or /SD: what only silent runs meet",
    L"                          (Setup.iss, the installer's silent switches, the batch file's",
    L"                          switch) is a note, not an error",
    L"  --waive CHECK           that finding is a note, not an error or warning: unsigned (a test",
    L"                          build), settings-guid-form (a product whose uninstall key names its",
    L"                          GUID without braces), delete-list-names, delete-list-refused (a",
    L"                          removal library of your own that reads its lists its own way)",
    L"",
    L"assemble lays a medium out in --out from the release this program belongs to: the",
    L"launcher and the helper, the template's batch file and settings file (with --guid), the",
    L"four delete lists of --lists, everything in --installer (Setup.exe, Setup.iss and what",
    L"lies beside them; the template's placeholder Setup.iss when there is none) and the",
    L"removal library (--library, else the release's sdk\\Purgekit.dll); then checks it.",
    L"  --out FOLDER            made when missing; one that holds anything is refused unless",
    L"                          --force, which writes over the files of the same names; one that",
    L"                          holds a link, or lies in, is or holds the release or --installer,",
    L"                          is refused. Links in --installer are left out and named.",
    L"",
    L"Exit status: 0 the medium works on every PC it is meant for, in silent mode too (warnings",
    L"never make a run fail), 1 it has a problem, 2 usage (assemble: also a medium that could",
    L"not be laid out).",
};

const wchar_t* SeverityWord(Finding::Severity severity) {
    switch (severity) {
    case Finding::kOk: return L"ok     ";
    case Finding::kNote: return L"note   ";
    case Finding::kWarning: return L"warning";
    default: return L"error  ";
    }
}

int UsageError(const std::wstring& what) {
    PrintError(L"MediumCheck: " + what);
    PrintUsage(true);
    return 2;
}

}  // namespace

void Print(const std::wstring& line) { Write(STD_OUTPUT_HANDLE, line); }
void PrintError(const std::wstring& line) { Write(STD_ERROR_HANDLE, line); }

void PrintUsage(bool toError) {
    for (const wchar_t* line : kUsage) toError ? PrintError(line) : Print(line);
}

int CheckMedium(const std::wstring& given, const CheckOptions& options) {
    wchar_t full[4096];
    DWORD length = GetFullPathNameW(given.c_str(), 4096, full, NULL);
    DWORD attributes = length && length < 4096 ? GetFileAttributesW(full) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        PrintError(L"MediumCheck: no folder at " + given);
        return 2;
    }
    MediumFacts facts;
    facts.folder = full;
    facts.options = options;
    // The launcher's setup folder keeps a backslash only at a drive root.
    while (facts.folder.size() > 3 && facts.folder.back() == L'\\') facts.folder.pop_back();

    Report report(facts.options);
    CheckLocation(facts, report);
    CheckLauncherFiles(facts, report);
    CheckUpgrades(facts, report);
    CheckHelperFiles(facts, report);
    // A library path that does not fit where the medium lies is the
    // location's finding.
    wchar_t library[kPathCapacity];
    if (ComposeMediumPath(library, facts.folder.c_str(), kRemovalLibraryName, true)) CheckRemovalLibrary(facts, report);
    CheckNamesInsideTheMedium(facts, report);
    CheckSetupCopy(facts, report);

    Print(L"Medium " + facts.folder);
    size_t errors = 0, warnings = 0;
    for (const Finding& f : report.findings()) {
        Print(std::wstring(SeverityWord(f.severity)) + L" " + std::wstring(f.check.begin(), f.check.end()) + L": " +
              f.text);
        errors += f.severity == Finding::kError;
        warnings += f.severity == Finding::kWarning;
    }
    Print(L"");
    Print(L"The launcher's decision, by the version installed on the PC:");
    for (const std::wstring& line : DecisionLines(facts)) Print(L"  " + line);
    Print(L"");
    if (report.Failed()) {
        Print(L"Result: the medium has " + std::to_wstring(errors) + L" problem" + (errors == 1 ? L"" : L"s") +
              L"; fix the errors above before it ships.");
        return 1;
    }
    Print(L"Result: the medium will work" +
          (warnings ? L" (" + std::to_wstring(warnings) + L" warning" + (warnings == 1 ? L"" : L"s") + L")" : L"") +
          L".");
    return 0;
}

int TakeCheckOption(int argc, wchar_t** argv, int* i, CheckOptions* options, std::wstring* wrong) {
    const std::wstring arg = argv[*i];
    *wrong = arg + L" needs a version";
    if (arg == L"--installed") {
        if (*i + 1 >= argc) return -1;
        options->installed.push_back(argv[++*i]);
    } else if (arg == L"--upgrades") {
        const size_t before = options->upgrades.size();
        while (*i + 1 < argc && argv[*i + 1][0] != L'-') options->upgrades.push_back(argv[++*i]);
        if (options->upgrades.size() == before) return -1;
    } else if (arg == L"--allow-64-bit") {
        options->allow64Bit = true;
    } else if (arg == L"--setup-switches-tried") {
        options->switchesTried = true;
    } else if (arg == L"--interactive-only") {
        options->interactiveOnly = true;
    } else if (arg == L"--waive") {
        const std::wstring check = *i + 1 < argc ? argv[*i + 1] : L"";
        std::wstring names;
        for (const Waiver& w : kWaivableChecks) {
            const std::wstring name(w.check, w.check + strlen(w.check));
            if (check == name) {
                options->waived.push_back(w.check);
                ++*i;
                return 1;
            }
            names += (names.empty() ? L"" : L"; ") + name + L", for " + w.forWhat;
        }
        *wrong = L"--waive takes the name of one of these findings: " + names;
        return -1;
    } else {
        return 0;
    }
    return 1;
}

int UsageErrorText(const std::wstring& what) { return UsageError(what); }

namespace {

// The command line read as the helper reads its own: a double quote never
// belongs to an argument, so a drive root given as "M:\" is M:\ (the
// runtime's rule would read an escaped quote and take the rest of the line
// into it).
std::vector<std::wstring> ReadCommandLine() {
    const wchar_t* at = GetCommandLineW();
    std::vector<wchar_t> word(TextLength(at) + 1);
    std::vector<std::wstring> arguments;
    bool fits = false;
    while (NextCommandLineArgument(&at, word.data(), word.size(), &fits)) arguments.push_back(word.data());
    return arguments;
}

}  // namespace

int wmain(int, wchar_t**) {
    RestrictDllSearch();
    std::vector<std::wstring> arguments = ReadCommandLine();
    std::vector<wchar_t*> pointers;
    for (std::wstring& argument : arguments) pointers.push_back(&argument[0]);
    pointers.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());
    wchar_t** const argv = pointers.data();
    if (argc == 4 && std::wstring(argv[1]) == kTrialLoadSwitch) return TrialLoadLibrary(argv[2], argv[3]);
    if (argc >= 2 && std::wstring(argv[1]) == L"assemble") return Assemble(argc - 2, argv + 2);
    CheckOptions options;
    const wchar_t* folder = NULL;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--help" || arg == L"-h" || arg == L"/?") {
            PrintUsage(false);
            return 0;
        }
        std::wstring wrong;
        const int taken = TakeCheckOption(argc, argv, &i, &options, &wrong);
        if (taken > 0) continue;
        if (taken < 0) return UsageError(wrong);
        if (!folder && !arg.empty() && arg[0] != L'-') {
            folder = argv[i];
            continue;
        }
        return UsageError(folder && arg[0] != L'-' ? L"one medium folder only: " + arg : L"unknown option " + arg);
    }
    if (!folder) return UsageError(L"no medium folder given");
    return CheckMedium(folder, options);
}
