// MediumCheck.exe assemble: a medium laid out from the release this program
// belongs to (<release>\tools\MediumCheck.exe) and the product's own files,
// then checked.
#include "medium_check.h"

#include "bounded_text.h"
#include "launcher.h"
#include "launcher_internal.h"
#include "real_entries.h"
#include "scoped_handles.h"

#include <memory>

#include <windows.h>

const wchar_t kTemplateGuid[] = L"{00000000-0000-0000-0000-000000000000}";
const char kTemplateResponseMark[] = "; KORVELL medium template: placeholder response file";

namespace {

const char kTemplateGuidNarrow[] = "{00000000-0000-0000-0000-000000000000}";
const size_t kMaxEntries = 100000;  // of the installer's folder, and of --out
const int kMaxDepth = 16;
const DWORD kPiece = 1u << 20;  // read and written at a time

DWORD Attributes(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }
bool IsFolder(const std::wstring& path) {
    DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool IsFile(const std::wstring& path) {
    DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
    return folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

std::wstring FullPath(const std::wstring& path) {
    wchar_t full[4096];
    DWORD n = GetFullPathNameW(path.c_str(), 4096, full, NULL);
    if (n == 0 || n >= 4096) return L"";
    std::wstring result = full;
    while (result.size() > 3 && result.back() == L'\\') result.pop_back();
    return result;
}

// The names in a folder, without "." and "..".
std::vector<WIN32_FIND_DATAW> Entries(const std::wstring& folder) {
    std::vector<WIN32_FIND_DATAW> entries;
    WIN32_FIND_DATAW found;
    SearchHandle search(FindFirstFileW(Join(folder, L"*").c_str(), &found));
    if (!search.valid()) return entries;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") entries.push_back(found);
    } while (FindNextFileW(search.get(), &found) && entries.size() <= kMaxEntries);
    return entries;
}

// The folder and the missing ones above it.
bool MakeFolders(const std::wstring& folder) {
    if (IsFolder(folder)) return true;
    const size_t slash = folder.rfind(L'\\');
    if (slash != std::wstring::npos && slash > 2 && !MakeFolders(folder.substr(0, slash))) return false;
    return CreateDirectoryW(folder.c_str(), NULL) || IsFolder(folder);
}

class Layout {
public:
    Layout(const std::wstring& out, bool force) : out_(out), force_(force) {}

    // Copies the file open through `from` to <out>\<relative>, with its
    // times; false with the reason printed.
    bool CopyOpen(HANDLE from, const std::wstring& relative, const std::wstring& source) {
        const std::wstring to = Join(out_, relative);
        FileHandle file(CreateFileW(to.c_str(), GENERIC_WRITE, 0, NULL, force_ ? CREATE_ALWAYS : CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, NULL));
        if (!file.valid()) return Failed(L"cannot write " + to + L" (error " + std::to_wstring(GetLastError()) + L")");
        std::unique_ptr<char[]> piece(new char[kPiece]);
        for (DWORD got = 0, written = 0;;) {
            if (!ReadFile(from, piece.get(), kPiece, &got, NULL))
                return Failed(L"cannot read " + source + L" (error " + std::to_wstring(GetLastError()) + L")");
            if (!got) break;
            if (!WriteFile(file.get(), piece.get(), got, &written, NULL) || written != got)
                return Failed(L"cannot write " + to + L" (error " + std::to_wstring(GetLastError()) + L")");
        }
        FILETIME created, accessed, modified;
        if (GetFileTime(from, &created, &accessed, &modified)) SetFileTime(file.get(), &created, &accessed, &modified);
        placed_.push_back(relative + L"  (--installer)");
        return true;
    }

    // Copies `from` to <out>\<relative>; false with the reason printed.
    bool Copy(const std::wstring& from, const std::wstring& relative, const std::wstring& source) {
        const std::wstring to = Join(out_, relative);
        const size_t slash = to.rfind(L'\\');
        if (!MakeFolders(to.substr(0, slash)) || !CopyFileW(from.c_str(), to.c_str(), force_ ? FALSE : TRUE))
            return Failed(L"cannot copy " + from + L" to " + to + L" (error " + std::to_wstring(GetLastError()) + L")");
        placed_.push_back(relative + L"  (" + source + L")");
        return true;
    }

    bool Write(const std::string& bytes, const std::wstring& relative, const std::wstring& source) {
        const std::wstring to = Join(out_, relative);
        const size_t slash = to.rfind(L'\\');
        if (!MakeFolders(to.substr(0, slash))) return Failed(L"cannot make the folder of " + to);
        FileHandle file(CreateFileW(to.c_str(), GENERIC_WRITE, 0, NULL, force_ ? CREATE_ALWAYS : CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, NULL));
        DWORD written = 0;
        if (!file.valid() || !WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL) ||
            written != bytes.size())
            return Failed(L"cannot write " + to + L" (error " + std::to_wstring(GetLastError()) + L")");
        placed_.push_back(relative + L"  (" + source + L")");
        return true;
    }

    // Everything in the folder whose final path is `final` into
    // <out>\<relative>, folders and files, each read through the handle it
    // was checked by; links and files with a second name are left out, as
    // the helper's setup copy would refuse them, and never followed.
    bool CopyTree(const std::wstring& final, const std::wstring& relative, int depth, size_t* count) {
        if (depth > kMaxDepth)
            return Failed(L"folders nested more than " + std::to_wstring(kMaxDepth) + L" deep in " + final);
        for (const WIN32_FIND_DATAW& e : Entries(final)) {
            if (++*count > kMaxEntries)
                return Failed(L"more than " + std::to_wstring(kMaxEntries) + L" entries in " + final);
            const std::wstring name = e.cFileName;
            const std::wstring inner = relative.empty() ? name : relative + L"\\" + name;
            const bool listedFolder = (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            FileHandle entry;
            const EntryKind kind = OpenEntry(
                final, name, listedFolder ? FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES : GENERIC_READ, &entry);
            if (kind == EntryKind::kUnchecked) return Failed(L"cannot open and check " + Join(final, name));
            if (kind == EntryKind::kLink || (kind == EntryKind::kFolder) != listedFolder) {
                skipped_.push_back(inner);
                continue;
            }
            if (kind == EntryKind::kFolder) {
                if (!MakeFolders(Join(out_, inner)) || !CopyTree(Join(final, name), inner, depth + 1, count))
                    return false;
            } else if (!CopyOpen(entry.get(), inner, Join(final, name))) {
                return false;
            }
        }
        return true;
    }

    const std::vector<std::wstring>& placed() const { return placed_; }
    const std::vector<std::wstring>& skipped() const { return skipped_; }

private:
    bool Failed(const std::wstring& why) {
        PrintError(L"MediumCheck assemble: " + why);
        return false;
    }
    std::wstring out_;
    bool force_;
    std::vector<std::wstring> placed_, skipped_;
};

bool ReadSmallFile(const std::wstring& path, std::string* bytes) {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
    bytes->assign(16384, '\0');
    DWORD got = 0;
    if (!file.valid() || !ReadFile(file.get(), &(*bytes)[0], 16384, &got, NULL) || got == 16384) return false;
    bytes->resize(got);
    return true;
}

int Refuse(const std::wstring& why) {
    PrintError(L"MediumCheck assemble: " + why);
    return 2;
}

// The release this program belongs to: the folder above its own.
std::wstring OwnRelease() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(NULL, self, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return L"";
    std::wstring path = self;
    for (int up = 0; up < 2; ++up) {
        const size_t slash = path.rfind(L'\\');
        if (slash == std::wstring::npos) return L"";
        path.erase(slash);
    }
    return path.size() == 2 ? path + L"\\" : path;
}

// ---------------------------------------------------------------- the steps

// Not an exit status: the step is done, the next one follows.
const int kGoOn = -1;

struct AssembleOptions {
    std::wstring installer, guid, lists, out, library;  // as given
    bool haveGuid = false;
    bool force = false;
    CheckOptions check;  // for the check of the medium laid out
};

// The arguments after "assemble" into `options`; kGoOn, else the exit
// status (--help, or a wrong argument with the usage).
int ReadAssembleOptions(int argc, wchar_t** argv, AssembleOptions* options) {
    for (int i = 0; i < argc; ++i) {
        const std::wstring arg = argv[i];
        std::wstring* value = arg == L"--installer" ? &options->installer
                              : arg == L"--lists"   ? &options->lists
                              : arg == L"--out"     ? &options->out
                              : arg == L"--library" ? &options->library
                              : arg == L"--guid"    ? &options->guid
                                                    : nullptr;
        if (value) {
            if (i + 1 >= argc) return UsageErrorText(arg + L" needs a value");
            *value = argv[++i];
            options->haveGuid = options->haveGuid || value == &options->guid;
            continue;
        }
        if (arg == L"--help" || arg == L"-h" || arg == L"/?") {
            PrintUsage(false);
            return 0;
        }
        if (arg == L"--force") {
            options->force = true;
            continue;
        }
        std::wstring wrong;
        const int taken = TakeCheckOption(argc, argv, &i, &options->check, &wrong);
        if (taken > 0) continue;
        if (taken < 0) return UsageErrorText(wrong);
        return UsageErrorText(L"assemble: unknown argument " + arg);
    }
    if (options->installer.empty() || !options->haveGuid || options->lists.empty() || options->out.empty())
        return UsageErrorText(L"assemble needs --installer, --guid, --lists and --out");
    return kGoOn;
}

// What a medium is laid out from, found and checked.
struct MediumSources {
    std::wstring release;    // the release this program belongs to
    std::wstring installer;  // full paths
    std::wstring lists;
    std::wstring library;
    std::wstring out;
    std::wstring installerFinal;  // the installer's folder as the system resolves it
    std::string settings;         // the settings file, the product GUID in it
};

// The release's files, the product's and the author's, and the folder to
// lay out in, checked before anything is written; kGoOn, else 2 with the
// reason printed.
int FindSources(const AssembleOptions& options, MediumSources* sources) {
    // What the release brings.
    const std::wstring release = sources->release = OwnRelease();
    for (const wchar_t* needed :
         {L"medium\\UpgradeMOXI.exe", L"medium\\Upgrade\\UpgradeAide.exe", L"template\\Upgrade\\UpgradeMOXI.bat",
          L"template\\Upgrade\\UpgradeMOXI.ini", L"template\\Setup.iss"})
        if (release.empty() || !IsFile(Join(release, needed)))
            return Refuse(
                L"this program takes the medium's programs and the template from the release it belongs "
                L"to (the folder above tools\\), and " +
                (release.empty() ? std::wstring(L"its own path is unavailable")
                                 : Join(release, needed) + L" is missing") +
                L": run the tools\\MediumCheck.exe of an unpacked release");

    // The product's files and the author's.
    const std::wstring installer = sources->installer = FullPath(options.installer);
    const std::wstring lists = sources->lists = FullPath(options.lists);
    const std::wstring out = sources->out = FullPath(options.out);
    const std::wstring library = sources->library =
        options.library.empty() ? Join(release, L"sdk\\Purgekit.dll") : FullPath(options.library);
    const std::wstring& guid = options.guid;
    if (installer.empty() || !IsFolder(installer)) return Refuse(L"--installer: no folder at " + options.installer);
    if (!IsFile(Join(installer, kSetupExeName)))
        return Refuse(L"--installer: " + installer + L" holds no " + kSetupExeName + L" (the product's installer)");
    for (const wchar_t* ours : {kLauncherExeName, kUpgradeFolderName})
        if (Attributes(Join(installer, ours)) != INVALID_FILE_ATTRIBUTES)
            return Refuse(L"--installer: " + installer + L" holds " + ours +
                          L", which is the medium's own: give the folder of the product's installer alone");
    if (lists.empty() || !IsFolder(lists)) return Refuse(L"--lists: no folder at " + options.lists);
    std::wstring missing;
    for (const wchar_t* list : {kToolcaseList, kCommonList, kFamilyBList, kFamilyAList})
        if (!IsFile(Join(lists, list))) missing += std::wstring(missing.empty() ? L"" : L", ") + list;
    if (!missing.empty())
        return Refuse(L"--lists: " + lists + L" lacks " + missing +
                      L" (all four delete lists; one that removes nothing holds only comments, as the template's)");
    if (!IsFile(library)) return Refuse(L"--library: no file at " + library);
    if (guid.empty() || guid.size() >= kGuidCapacity || !IsSafeProductGuid(guid.c_str()))
        return Refuse(L"--guid: \"" + guid + L"\" is not a product GUID the launcher reads (at most " +
                      std::to_wstring(kGuidCapacity - 1) + L" letters, digits and {}-_.)");
    if (out.empty()) return Refuse(L"--out: not a usable path");
    // Apart from both as given and as the system resolves them (a link to
    // either, a drive letter of either), so that neither becomes part of the
    // medium and nothing is written into them.
    const std::wstring outFinal = FinalFolderPath(out), releaseFinal = FinalFolderPath(release);
    sources->installerFinal = FinalFolderPath(installer);
    if (outFinal.empty() || releaseFinal.empty() || sources->installerFinal.empty())
        return Refuse(L"--out: where " + out + L", the release and --installer really lie cannot be told here");
    for (const auto& pair : {std::make_pair(out, installer), std::make_pair(out, release),
                             std::make_pair(outFinal, sources->installerFinal), std::make_pair(outFinal, releaseFinal)})
        if (SameOrInsidePath(pair.first, pair.second) || SameOrInsidePath(pair.second, pair.first))
            return Refuse(L"--out: " + out + L" lies inside, is, or holds the release (" + release +
                          L") or the installer's folder (" + installer + L"): give a folder apart from both");
    if (IsFile(out)) return Refuse(L"--out: " + out + L" is a file");
    if (IsFolder(out) && !Entries(out).empty() && !options.force)
        return Refuse(L"--out: " + out +
                      L" is not empty; give an empty or new folder, or --force to write over "
                      L"the files of the same names");
    // Every entry already there a real folder or a file with one name:
    // assemble writes through no link and replaces none.
    std::wstring where;
    EntryKind kind = EntryKind::kFolder;
    if (IsFolder(out) && FindUnrealEntry(out, kMaxDepth, kMaxEntries, &where, &kind))
        return Refuse(L"--out: " + (where.empty() ? out : Join(out, where)) +
                      (kind == EntryKind::kLink
                           ? L": a link (symbolic link, junction or other reparse point, or a file with more than "
                             L"one name), which assemble neither writes through nor replaces: remove it, or give "
                             L"another folder"
                           : L": cannot be opened and checked here (or lies too deep, or --out holds too many "
                             L"entries): give another folder"));

    // The settings file: the template's, its placeholder replaced.
    std::string& settings = sources->settings;
    const std::string placeholder = kTemplateGuidNarrow;
    if (!ReadSmallFile(Join(release, L"template\\Upgrade\\UpgradeMOXI.ini"), &settings) ||
        settings.find(placeholder) == std::string::npos)
        return Refuse(L"the release's template\\Upgrade\\UpgradeMOXI.ini holds no placeholder GUID " +
                      std::wstring(kTemplateGuid));
    settings.replace(settings.find(placeholder), placeholder.size(), std::string(guid.begin(), guid.end()));
    return kGoOn;
}

// The medium laid out in sources.out from the sources, and what went where
// printed; kGoOn, else 2 with the reason printed.
int LayOutMedium(const AssembleOptions& options, const MediumSources& sources) {
    struct Part {
        const wchar_t* inRelease;
        const wchar_t* onMedium;
    };
    const Part programs[] = {
        {L"medium\\UpgradeMOXI.exe", L"UpgradeMOXI.exe"},
        {L"medium\\Upgrade\\UpgradeAide.exe", L"Upgrade\\UpgradeAide.exe"},
        {L"template\\Upgrade\\UpgradeMOXI.bat", L"Upgrade\\UpgradeMOXI.bat"},
    };
    const std::wstring& out = sources.out;
    if (!MakeFolders(out)) return Refuse(L"--out: cannot make " + out);
    Layout layout(out, options.force);
    size_t count = 0;
    bool done = layout.CopyTree(sources.installerFinal, L"", 0, &count);
    for (const Part& p : programs)
        done = done && layout.Copy(Join(sources.release, p.inRelease), p.onMedium, p.inRelease);
    done = done && layout.Write(sources.settings, L"Upgrade\\UpgradeMOXI.ini", L"template, --guid " + options.guid);
    for (const wchar_t* list : {kToolcaseList, kCommonList, kFamilyBList, kFamilyAList})
        done = done && layout.Copy(Join(sources.lists, list), std::wstring(L"Upgrade\\") + list, L"--lists");
    done = done && layout.Copy(sources.library, L"Upgrade\\Purgekit.dll", sources.library);
    const bool ownResponseFile = IsFile(Join(sources.installer, kResponseFileName));
    if (!ownResponseFile)
        done = done && layout.Copy(Join(sources.release, L"template\\Setup.iss"), kResponseFileName,
                                   L"template's placeholder: the installer's folder has none");
    if (!done) return 2;

    Print(L"Medium laid out in " + out + L":");
    for (const std::wstring& line : layout.placed()) Print(L"  " + line);
    for (const std::wstring& name : layout.skipped())
        Print(L"  left out of --installer: " + name +
              L" (a link, or a file with more than one name, which the helper's setup copy would refuse)");
    if (!ownResponseFile)
        Print(
            L"Setup.iss is the template's placeholder, which silent runs need only to be there; an installer "
            L"that reads its answers from it (InstallShield) needs its own, recorded one beside Setup.exe.");
    Print(L"");
    return kGoOn;
}

}  // namespace

// The options, then the sources checked, then the medium laid out and
// checked as any other.
int Assemble(int argc, wchar_t** argv) {
    AssembleOptions options;
    int status = ReadAssembleOptions(argc, argv, &options);
    if (status != kGoOn) return status;
    MediumSources sources;
    status = FindSources(options, &sources);
    if (status != kGoOn) return status;
    status = LayOutMedium(options, sources);
    if (status != kGoOn) return status;
    return CheckMedium(sources.out, options.check);
}
