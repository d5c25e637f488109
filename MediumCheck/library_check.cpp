// The removal library as the helper will meet it. What the file decides is
// read from one copy of it in the loader's layout (PeFile): a 32-bit DLL
// whose headers and sections the loader maps, each export name resolved as
// GetProcAddress resolves it, the DLLs it imports found where the helper's
// search looks. What only the loader decides (relocations, the imported
// functions, DllMain) a trial load decides (trial_load.h), confined; it can
// only add a failure to what the file says. The library runs in that
// process only, never in this one.
#include "medium_check.h"

#include "Purgekit.h"

#include "bounded_text.h"
#include "launcher.h"
#include "pe_file.h"
#include "trial_load.h"

#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

const char* const kExportNames[2] = {PURGEKIT_REMOVE_FILSES_NAME, PURGEKIT_REMOVE_FILSE_SP_NAME};
const ErrorCode kMissingCodes[2] = {kErrNoRemoveFilses, kErrNoRemoveFilseSP};

const DWORD kMaxCheckedImports = 256;
const DWORD kMaxCheckedFunctions = 4096;  // of each DLL
const DWORD kMaxReportedFunctions = 8;
const DWORD kMaxScannedNames = 65536;  // of the export table, for the names that hold a missing one
const size_t kMaxReportedNames = 4;

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring Wide(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

bool StartsWithNoCase(const char* text, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (!text[i] || (text[i] | 0x20) != (prefix[i] | 0x20)) return false;
    return true;
}

// What the file says of one export name: its kind, and why it is no
// function the helper can call.
struct ExportReading {
    PeFile::ExportKind kind;
    std::wstring why;
};

// The names of the export table that hold `name` but are not it (a
// decorated or a C++ name of the same function), at most a few; the table
// is read only as far as the image holds it.
std::vector<std::string> NamesHolding(const PeFile& file, const char* name) {
    std::vector<std::string> names;
    const DWORD directory = file.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress;
    bool inside = directory != 0;
    const DWORD count = file.Dword(directory + 24, &inside), table = file.Dword(directory + 32, &inside);
    for (DWORD i = 0; inside && i < count && i < kMaxScannedNames && names.size() < kMaxReportedNames; ++i) {
        const char* text = file.Text(file.Dword(table + 4 * i, &inside), 1024);
        if (inside && text && strstr(text, name) && strcmp(text, name) != 0) names.push_back(text);
    }
    return names;
}

// Why a name is missing, from the names that hold it: C++ names (MinGW's
// _Z..., MSVC's ?...@@...) come from a declaration without extern "C",
// Name@8 and _Name@8 from a __stdcall export without the .def file.
std::wstring WhyMissing(const PeFile& file, const char* name) {
    const std::vector<std::string> names = NamesHolding(file, name);
    if (names.empty()) return L"no function of that name";
    std::wstring found;
    bool cxx = false;
    for (const std::string& n : names) {
        found += (found.empty() ? L"" : L", ") + Wide(n.c_str());
        cxx = cxx || n.compare(0, 2, "_Z") == 0 || n[0] == '?';
    }
    if (cxx)
        return L"only the C++ name" + std::wstring(names.size() > 1 ? L"s " : L" ") + found +
               L": it was declared without extern \"C\"; declare both as sdk/Purgekit.h does, extern \"C\" int "
               L"__stdcall " +
               Wide(name) + L"(const char* componentFolder, const char* deleteList), and link with Purgekit.def";
    return L"only the decorated name" + std::wstring(names.size() > 1 ? L"s " : L" ") + found +
           L": build the library with Purgekit.def";
}

ExportReading ReadExport(const PeFile& file, const char* name) {
    DWORD rva = 0;
    ExportReading reading = {file.FindExport(name, &rva), L""};
    switch (reading.kind) {
    case PeFile::kExportFound: break;
    case PeFile::kExportForwarded: {
        // GetProcAddress resolves it in the DLL it names; the trial load
        // tells whether that works.
        const char* target = file.Text(rva, 512);
        reading.why = L"forwarded to " + (target ? Wide(target) : std::wstring(L"an unreadable name"));
        break;
    }
    case PeFile::kExportOutside: reading.why = L"its address lies outside the library"; break;
    case PeFile::kExportUnreadable: reading.why = L"its export table runs outside the library"; break;
    case PeFile::kExportMissing: reading.why = WhyMissing(file, name); break;
    }
    return reading;
}

// The functions the library imports from `dll` at `path`, each looked up
// as the loader looks it up. (Wine binds a missing one to a stub and loads
// the library all the same; Windows refuses the load.)
void CheckImportedFunctions(const PeFile& file, DWORD index, const std::wstring& path, const char* dll,
                            const std::wstring& name, Report& report) {
    const PeFile target(path.c_str());
    if (!target.mapped()) return;
    for (DWORD thunk = 0, missing = 0; thunk < kMaxCheckedFunctions && missing < kMaxReportedFunctions; ++thunk) {
        const char* function = nullptr;
        DWORD ordinal = 0, rva = 0;
        const PeFile::ImportStep step = file.ImportedFunction(index, thunk, &function, &ordinal);
        if (step != PeFile::kImportName && step != PeFile::kImportOrdinal) return;
        const PeFile::ExportKind kind =
            step == PeFile::kImportName ? target.FindExport(function, &rva) : target.FindOrdinal(ordinal, &rva);
        if (kind == PeFile::kExportFound || kind == PeFile::kExportForwarded) continue;
        ++missing;
        report.Error("library-dependency",
                     name + L": imports " +
                         (function ? Wide(function) : L"the function of ordinal " + std::to_wstring(ordinal)) +
                         L" from " + Wide(dll) + L", which " + Wide(dll) + L" here does not export: the helper shows " +
                         CodeText(kErrRemovalLibraryNotLoaded));
    }
}

// The helper's search for the library's own DLLs: its own folder, then
// the system folder (this PC's: a DLL found here may still be missing on
// a user's PC unless Windows itself brings it), and in the DLL found the
// functions it imports.
void CheckDependencies(const PeFile& file, const std::wstring& path, const std::wstring& name, Report& report) {
    wchar_t system[MAX_PATH];
    const UINT systemLength = GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring own = path.substr(0, path.rfind(L'\\'));
    const char* dll = nullptr;
    for (DWORD i = 0; i < kMaxCheckedImports && file.ImportedDll(i, &dll) == PeFile::kImportName; ++i) {
        if (StartsWithNoCase(dll, "api-ms-") || StartsWithNoCase(dll, "ext-ms-")) continue;
        std::wstring found = own + L"\\" + Wide(dll);
        if (!Exists(found) && systemLength && systemLength < MAX_PATH) found = std::wstring(system) + L"\\" + Wide(dll);
        if (Exists(found)) {
            CheckImportedFunctions(file, i, found, dll, name, report);
            continue;
        }
        report.Error("library-dependency", name + L": imports " + Wide(dll) +
                                               L", found neither beside it nor in the system folder: the helper "
                                               L"shows " +
                                               CodeText(kErrRemovalLibraryNotLoaded));
    }
}

}  // namespace

void CheckRemovalLibrary(const MediumFacts& facts, Report& report) {
    wchar_t path[kPathCapacity];
    const std::wstring name = std::wstring(kUpgradeFolderName) + L"\\" + kRemovalLibraryName;
    if (!ComposeMediumPath(path, facts.folder.c_str(), kRemovalLibraryName, true) || !PathExists(path)) {
        report.Error("library-missing", name + L": missing: the helper shows " + CodeText(kErrRemovalLibraryMissing) +
                                            L", the launcher " + CodeText(kErrStageLibraryMissing) +
                                            L" "
                                            L"when it is to stage it");
        return;
    }
    const PeFile file(path);
    const bool dll32 = file.machine() == IMAGE_FILE_MACHINE_I386 && (file.characteristics() & IMAGE_FILE_DLL);
    if (file.status() == PeFile::kNotImage && dll32) {
        report.Error("library-loads", name +
                                          L": its headers or sections are ones the loader does not map (a section "
                                          L"outside the image, raw data past the end of the file): the helper "
                                          L"shows " +
                                          CodeText(kErrRemovalLibraryNotLoaded));
        return;
    }
    const bool unread = file.status() == PeFile::kUnread || file.status() == PeFile::kNoMemory;
    if (!dll32 && !unread) {
        report.Error("library-not-32-bit-dll",
                     name + L": not a 32-bit DLL: the helper shows " + CodeText(kErrRemovalLibraryNotLoaded));
        return;
    }
    if (unread)
        report.Error("library-loads", name +
                                          L": cannot be read here (in use, or no access), so nothing tells "
                                          L"which names it exports");
    else if (!file.mapped())
        report.Error("library-loads", name + L": larger than the checker reads (an image of more than " +
                                          std::to_wstring(PeFile::kMaxImageSize >> 20) +
                                          L" MiB), so nothing tells which names it exports");

    // A DLL or function it imports that is not there is the finding: the
    // load that then fails follows from it and is not told again.
    Report dependencies;
    if (file.mapped()) CheckDependencies(file, path, name, dependencies);

    // Which names it exports the file decides; the trial can only add a
    // failure: it does not load, or the loader does not resolve a name.
    if (!file.mapped()) return;
    const TrialOutcome trial = RunTrialLoad(path);
    const bool loaded = trial.kind == TrialOutcome::kLoaded;
    switch (trial.kind) {
    case TrialOutcome::kLoaded: report.Ok("library-loads", name + L": loads the way the helper loads it"); break;
    case TrialOutcome::kHung:
        report.Error("library-loads", name + L": did not finish loading within " +
                                          std::to_wstring(kTrialMilliseconds / 1000) +
                                          L" s (its DllMain?): the helper would hang");
        break;
    case TrialOutcome::kNotLoaded:
        if (!dependencies.Failed())
            report.Error("library-loads", name +
                                              L": does not load the way the helper loads it (a DLL or function it "
                                              L"imports, its relocations, or its DllMain answering FALSE): the "
                                              L"helper shows " +
                                              CodeText(kErrRemovalLibraryNotLoaded));
        break;
    case TrialOutcome::kEnded:
        report.Error(
            "library-loads",
            name + (trial.exitCode >= 0xC0000000u
                        ? L": the loader crashed on it (" + CodeText(trial.exitCode) + L"): the helper would crash"
                        : L": ended the process that loaded it (exit code " + CodeText(trial.exitCode) +
                              L") before the load was done: the helper would end with it, having removed "
                              L"and registered nothing"));
        break;
    case TrialOutcome::kNotConfined:
        report.Error("library-loads", name + L": the trial load could not be confined here (Windows error " +
                                          std::to_wstring(trial.windowsError) +
                                          L"), so it was not run: nothing tells whether the library loads");
        break;
    }

    bool complete = true;
    for (DWORD i = 0; i < 2; ++i) {
        ExportReading reading = ReadExport(file, kExportNames[i]);
        const bool inFile = reading.kind == PeFile::kExportFound || reading.kind == PeFile::kExportForwarded;
        if (inFile && loaded && !(trial.found & (1u << i)))
            reading.why = reading.kind == PeFile::kExportForwarded
                              ? reading.why + L", which the loader does not resolve"
                              : L"the loader does not resolve it";
        const std::wstring why = reading.why.empty() ? L"" : L" (" + reading.why + L")";
        if (reading.kind == PeFile::kExportOutside) {
            complete = false;
            report.Error("library-exports",
                         name + L": " + Wide(kExportNames[i]) + why + L": the helper would crash calling it");
            continue;
        }
        if (inFile && (!loaded || (trial.found & (1u << i)))) continue;
        complete = false;
        report.Error("library-exports", name + L": no export " + Wide(kExportNames[i]) + why +
                                            (loaded ? L": the helper shows " : L": once it loads, the helper shows ") +
                                            CodeText(kMissingCodes[i]));
    }
    if (complete)
        report.Ok("library-exports",
                  name + L": a 32-bit DLL exporting " + Wide(kExportNames[0]) + L" and " + Wide(kExportNames[1]));
    report.Append(dependencies);
}
