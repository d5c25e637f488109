// The removal library as the helper will meet it. What the file decides is
// read from one copy of it in the loader's layout (PeFile): a 32-bit DLL
// whose headers and sections the loader maps, each export name resolved as
// GetProcAddress resolves it, the DLLs it imports found where the helper's
// search looks. What only the loader decides (relocations, the imported
// functions, DllMain) a trial load decides: this program started again in
// a hidden mode loads the library exactly as the helper does, asks for
// both exports, frees it and tells by its exit code. The library is the
// medium author's own; it runs in that process only, never in this one.
#include "medium_check.h"

#include "Purgekit.h"

#include "bounded_text.h"
#include "launcher.h"
#include "pe_file.h"
#include "system_dlls.h"

#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

const wchar_t kTrialLoadSwitch[] = L"--trial-load";

namespace {

const char* const kExportNames[2] = {PURGEKIT_REMOVE_FILSES_NAME, PURGEKIT_REMOVE_FILSE_SP_NAME};
const ErrorCode kMissingCodes[2] = {kErrNoRemoveFilses, kErrNoRemoveFilseSP};

// The trial's exit codes: loaded, with a bit for each export found; not
// loaded. A crash ends it with its exception code, a hang with kTrialHung.
const DWORD kTrialLoaded = 0x4B50;
const DWORD kTrialNotLoaded = 0x4B60;
const DWORD kTrialHung = 0x4B70;
const DWORD kTrialMilliseconds = 15000;
const DWORD kMaxCheckedImports = 256;
const DWORD kMaxCheckedFunctions = 4096;  // of each DLL
const DWORD kMaxReportedFunctions = 8;
const DWORD kMaxScannedNames = 65536;  // of the export table, for the names that hold a missing one
const size_t kMaxReportedNames = 4;

LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Starts this program in the trial mode on `library` and waits for it, at
// most kTrialMilliseconds.
DWORD RunTrialLoad(const wchar_t* library) {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(NULL, self, MAX_PATH);
    if (!length || length >= MAX_PATH) return kTrialNotLoaded;
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + kTrialLoadSwitch + L" \"" + library + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(self, &command[0], NULL, NULL, FALSE, CREATE_NO_WINDOW, NULL, NULL, &startup, &process))
        return kTrialNotLoaded;
    const FileHandle thread(process.hThread), child(process.hProcess);
    DWORD code = kTrialHung;
    if (WaitForSingleObject(child.get(), kTrialMilliseconds) != WAIT_OBJECT_0) {
        TerminateProcess(child.get(), kTrialHung);
        WaitForSingleObject(child.get(), 5000);
    } else if (!GetExitCodeProcess(child.get(), &code)) {
        code = kTrialNotLoaded;
    }
    return code;
}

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

int TrialLoadLibrary(const wchar_t* path) {
    // A crash ends the process with its code: no box, no debugger.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnCrash);
    LibraryHandle library(LoadLibraryAtPath(path));
    if (!library.valid()) return static_cast<int>(kTrialNotLoaded);
    DWORD found = 0;
    for (DWORD i = 0; i < 2; ++i)
        if (GetProcAddress(library.get(), kExportNames[i])) found |= 1u << i;
    library.Release();  // the library's own unloading is part of the trial
    return static_cast<int>(kTrialLoaded | found);
}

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

    // The loader's verdict decides whether each export is there; the file
    // tells why not.
    const DWORD trial = RunTrialLoad(path);
    const bool loaded = (trial & ~3u) == kTrialLoaded;
    if (loaded)
        report.Ok("library-loads", name + L": loads the way the helper loads it");
    else if (trial == kTrialHung)
        report.Error("library-loads", name + L": did not finish loading within " +
                                          std::to_wstring(kTrialMilliseconds / 1000) +
                                          L" s (its DllMain?): the helper would hang");
    else if (trial == kTrialNotLoaded && !dependencies.Failed())
        report.Error("library-loads", name +
                                          L": does not load the way the helper loads it (a DLL or function it "
                                          L"imports, its relocations, or its DllMain answering FALSE): the helper "
                                          L"shows " +
                                          CodeText(kErrRemovalLibraryNotLoaded));
    else if (trial != kTrialNotLoaded)
        report.Error("library-loads",
                     name + L": the loader crashed on it (" + CodeText(trial) + L"): the helper would crash");

    bool complete = true;
    for (DWORD i = 0; i < 2; ++i) {
        const ExportReading reading =
            file.mapped() ? ReadExport(file, kExportNames[i]) : ExportReading{PeFile::kExportFound, L""};
        const std::wstring why = reading.why.empty() ? L"" : L" (" + reading.why + L")";
        if (reading.kind == PeFile::kExportOutside) {
            complete = false;
            report.Error("library-exports",
                         name + L": " + Wide(kExportNames[i]) + why + L": the helper would crash calling it");
            continue;
        }
        const bool present = loaded ? (trial & (1u << i)) != 0
                                    : reading.kind == PeFile::kExportFound || reading.kind == PeFile::kExportForwarded;
        if (present) continue;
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
