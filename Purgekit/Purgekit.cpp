// Purgekit.dll, the reference removal library (see Purgekit.h for how the
// upgrade helper calls it). Both exports do the same: remove from the
// component folder the plain files that the delete list names, and nothing
// else.
//
// The delete list and the names it may hold: see delete_list.h, which the
// medium checker shares. In short: read whole (at most 1 MiB), in the ANSI
// code page, UTF-8 or UTF-16 by its byte order mark (UTF-16LE without one
// when it decodes cleanly as such, else the list is refused whole); one name
// a line; ';' comments; a name is used only when it is a plain file name
// (no separator, colon, "..", wildcard, control character or NUL, no
// trailing dot or blank, no device name, at most 255 characters). Any other
// name is refused without touching the disk.
//
// The entry at a plain name is removed only when it is a plain file directly
// inside the folder. Refused instead:
//   - a folder;
//   - a link: a reparse point (symbolic link, junction, mount point), or an
//     entry that the system resolves to another path than <folder>\<name>
//     (Wine shows a Unix symbolic link as the file it points to, with no
//     reparse point; its handle's final path tells it). Removing through a
//     link could remove its target elsewhere;
//   - a file with more than one hard link: removing this name would not
//     remove its data, which lives on under the other name, perhaps outside
//     the folder. The maker's tools do not make hard links, so such a file
//     is not one of theirs as it stands;
//   - a file that cannot be removed (in use, read-only, no access).
// The entry is inspected and removed through one handle, so it cannot be
// swapped for another between the two; the folder is held open meanwhile,
// so it cannot be renamed or replaced either. A folder that is itself a link
// is refused as a whole. The folders above it are taken as they are.
//
// Log: "<this DLL's path minus .dll>.log", appended, one line per removed or
// refused entry, in the ANSI code page (control characters and characters
// the code page lacks as '?'; a name longer than 255 characters cut, ending
// in "..."):
//   removed <folder>\<name>
//   refused <name> (not a plain file name: <why>)
//   refused <folder>\<name> (<why>)
//   refused <list> (<why>)            a list refused whole
// A listed file that is not there is no event: lists name everything that
// may be left, and the helper calls the same folder with several lists.
// The log is written only into a plain file of that name in the DLL's
// folder, checked as the entries are: opened without following a reparse
// point (and never created through a link), a disk file with one hard link
// whose final path is <the folder's final path>\<log name>. Otherwise (a
// link, a medium on a disc) there is no log, and nothing else changes.
//
// Result: the number of files removed (the helper ignores it).
//
// Only kernel32 is used (the runtime, linked statically, adds msvcrt), so
// that the library's own imports are all system DLLs.
#define PURGEKIT_BUILD
#include "Purgekit.h"

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601  // GetFinalPathNameByHandleW and friends: Vista and later
#endif
#include <windows.h>

#include "delete_list.h"

namespace {

// A handle this file opened, closed when its owner goes. Local to this file,
// which medium authors copy without the rest of the project.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~OwnedHandle() { Reset(INVALID_HANDLE_VALUE); }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    // Closes the handle held, if any, and holds `handle` instead.
    void Reset(HANDLE handle) {
        if (valid()) CloseHandle(handle_);
        handle_ = handle;
    }

private:
    OwnedHandle(const OwnedHandle&);
    OwnedHandle& operator=(const OwnedHandle&);

    HANDLE handle_;
};

// Final paths ("\\?\C:\...") of entries whose own paths fit MAX_PATH; a link
// may lead to a longer one, which then cannot be checked and is refused.
const DWORD kFinalCapacity = 2 * MAX_PATH;

// The log's path and its folder ("C:\m\Upgrade\"), set when the library
// is loaded; empty: no log.
wchar_t g_logPath[MAX_PATH];
wchar_t g_logFolder[MAX_PATH];

// folder + "\" + name into out; false when it does not fit.
bool Join(const wchar_t* folder, const wchar_t* name, wchar_t* out, int capacity) {
    int folderLength = lstrlenW(folder), nameLength = lstrlenW(name);
    bool separator = folderLength > 0 && folder[folderLength - 1] != L'\\';
    if (folderLength + (separator ? 1 : 0) + nameLength >= capacity) return false;
    lstrcpyW(out, folder);
    if (separator) lstrcatW(out, L"\\");
    lstrcatW(out, name);
    return true;
}

// The path the system resolves an open handle to; false when it does not fit.
bool FinalPath(HANDLE handle, wchar_t* out, DWORD capacity) {
    DWORD n = GetFinalPathNameByHandleW(handle, out, capacity, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return n > 0 && n < capacity;
}

// Whether `file`, opened without following a reparse point, is a plain disk
// file with one name, <folderFinal>\<name> itself.
bool IsPlainFileAt(HANDLE file, const wchar_t* folderFinal, const wchar_t* name) {
    BY_HANDLE_FILE_INFORMATION info;
    wchar_t expected[kFinalCapacity], final[kFinalCapacity];
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
           !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
           info.nNumberOfLinks == 1 && Join(folderFinal, name, expected, kFinalCapacity) &&
           FinalPath(file, final, kFinalCapacity) && CompareStringOrdinal(expected, -1, final, -1, TRUE) == CSTR_EQUAL;
}

// ---------------------------------------------------------------- log

// Where the system resolves the folder at `path`; false when it cannot be
// opened or that path does not fit.
bool FolderFinalPath(const wchar_t* path, wchar_t* out) {
    OwnedHandle folder(CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL));
    return folder.valid() && FinalPath(folder.get(), out, kFinalCapacity);
}

// The log into `log`, only when it is a plain file of its name in the DLL's
// folder (see the top of this file); `log` stays empty otherwise.
void OpenLog(OwnedHandle* log) {
    wchar_t folderFinal[kFinalCapacity];
    if (!g_logPath[0] || !FolderFinalPath(g_logFolder, folderFinal)) return;

    // An existing log is opened, a missing one made anew: CREATE_NEW fails
    // on any name that is taken, a dangling link too, so nothing is ever
    // created at a link's target.
    const DWORD access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE opened = CreateFileW(g_logPath, access, share, NULL, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (opened == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
        opened = CreateFileW(g_logPath, access, share, NULL, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    log->Reset(opened);
    if (log->valid() && !IsPlainFileAt(log->get(), folderFinal, g_logPath + lstrlenW(g_logFolder)))
        log->Reset(INVALID_HANDLE_VALUE);
}

// The lines of one call, appended to the log as they come. The file is
// opened at the first line only: a call that removes and refuses nothing
// leaves no trace.
class Log {
public:
    // "<what> <text>[\<name>][ (<why>[: <detail>])]"; `name`, in UTF-16,
    // is written in the ANSI code page.
    void Line(const char* what, const char* text, int textLength, const wchar_t* name, const char* why,
              const char* detail = NULL) {
        if (!Open()) return;
        Put(what, lstrlenA(what));
        Put(" ", 1);
        Put(text, textLength);
        if (name) {
            if (textLength > 0 && text[textLength - 1] != '\\') Put("\\", 1);
            PutWide(name);
        }
        if (why) {
            Put(" (", 2);
            Put(why, lstrlenA(why));
            if (detail) {
                Put(": ", 2);
                Put(detail, lstrlenA(detail));
            }
            Put(")", 1);
        }
        DWORD written;
        WriteFile(file_.get(), "\r\n", 2, &written, NULL);
    }

private:
    bool Open() {
        if (!opened_) OpenLog(&file_);
        opened_ = true;
        return file_.valid();
    }
    // The bytes as given, but a control character would break the line.
    void Put(const char* text, int length) {
        char chunk[128];
        DWORD written;
        while (length > 0) {
            int n = length < static_cast<int>(sizeof(chunk)) ? length : static_cast<int>(sizeof(chunk));
            for (int i = 0; i < n; ++i) chunk[i] = static_cast<unsigned char>(text[i]) < 0x20 ? '?' : text[i];
            WriteFile(file_.get(), chunk, static_cast<DWORD>(n), &written, NULL);
            text += n;
            length -= n;
        }
    }
    // A name of at most kMaxNameLength characters (and "..." after a cut one).
    void PutWide(const wchar_t* name) {
        char bytes[4 * purgekit::kNameCapacity];
        // Best-fit mapping would show another name ('A' for U+0100); UTF-8
        // takes no flags.
        DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
        int n = WideCharToMultiByte(CP_ACP, flags, name, -1, bytes, static_cast<int>(sizeof(bytes)), NULL, NULL);
        if (n > 1) Put(bytes, n - 1);
    }

    OwnedHandle file_;
    bool opened_ = false;
};

// ---------------------------------------------------------------- removal

// ANSI bytes to UTF-16, exactly: bytes that are no text of the code page
// fail, and so does a text that does not fit (with its terminator).
bool Widen(const char* text, int length, wchar_t* out, int capacity) {
    if (length <= 0) return false;
    int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, length, out, capacity - 1);
    if (n <= 0) return false;
    out[n] = 0;
    return true;
}

struct Folder {
    const char* narrow;  // as the helper gave it, for the log
    int narrowLength;
    wchar_t path[MAX_PATH];         // the same, in UTF-16
    wchar_t final[kFinalCapacity];  // where the system resolves it
};

// Why the open entry <folder>\<name> may not be removed, or NULL when it
// may. The handle was opened without following a reparse point.
const char* Objection(HANDLE entry, const Folder& folder, const wchar_t* name) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(entry, &info)) return "cannot be inspected";
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder";
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return "a link";
    if (info.nNumberOfLinks > 1) return "more than one hard link";
    // The entry must be <folder>\<name> itself, not something a link leads to.
    wchar_t expected[kFinalCapacity], final[kFinalCapacity];
    if (!Join(folder.final, name, expected, kFinalCapacity) || !FinalPath(entry, final, kFinalCapacity))
        return "cannot be inspected";
    if (CompareStringOrdinal(expected, -1, final, -1, TRUE) != CSTR_EQUAL) return "a link";
    return NULL;
}

// What became of an entry: NULL when it was removed, kNotThere, else why
// it stays.
const char kNotThere[] = "not there";

// Removes the entry at `path`, <folder>\<name>, through one handle that
// inspects it first, so that it cannot be swapped for another between the
// two. DELETE access through this handle removes exactly what it
// inspected. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than
// its target; FILE_FLAG_BACKUP_SEMANTICS lets a folder open, to be told.
const char* RemoveEntry(const wchar_t* path, const Folder& folder, const wchar_t* name) {
    OwnedHandle entry(CreateFileW(path, DELETE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL));
    if (!entry.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return kNotThere;
        return error == ERROR_SHARING_VIOLATION ? "in use" : "cannot be opened";
    }
    const char* objection = Objection(entry.get(), folder, name);
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (!objection && !SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition, sizeof(disposition)))
        objection = "cannot be removed";
    return objection;  // a file marked for removal goes as its handle closes, now
}

// One line of the list; true when a file was removed.
bool RemoveOne(const Folder& folder, const purgekit::DeleteList& list, const purgekit::ListLine& line, Log& log) {
    wchar_t name[purgekit::kNameCapacity], path[MAX_PATH];
    const char* notPlain = purgekit::ListedName(list, line, name);
    if (notPlain) {
        // The line as it reads; a cut one ends in "...".
        wchar_t shown[purgekit::kNameCapacity + 3];
        if (purgekit::ListLineText(list, line, shown, purgekit::kNameCapacity) > purgekit::kMaxNameLength)
            lstrcatW(shown, L"...");
        log.Line("refused", "", 0, shown, "not a plain file name", notPlain);
        return false;
    }
    if (!Join(folder.path, name, path, MAX_PATH)) {
        log.Line("refused", folder.narrow, folder.narrowLength, name, "path too long");
        return false;
    }

    const char* objection = RemoveEntry(path, folder, name);
    if (objection == kNotThere) return false;  // no event
    if (objection) {
        log.Line("refused", folder.narrow, folder.narrowLength, name, objection);
        return false;
    }
    log.Line("removed", folder.narrow, folder.narrowLength, name, NULL);
    return true;
}

int RemoveListed(const char* componentFolder, const char* deleteList) {
    if (!componentFolder || !deleteList) return 0;
    Folder folder;
    folder.narrow = componentFolder;
    folder.narrowLength = lstrlenA(componentFolder);
    const int listLength = lstrlenA(deleteList);
    wchar_t listPath[MAX_PATH];
    if (!Widen(componentFolder, folder.narrowLength, folder.path, MAX_PATH) ||
        !Widen(deleteList, listLength, listPath, MAX_PATH))
        return 0;

    // A real folder, not a link to one. It is held open with list access
    // and without sharing delete access, so that nobody can rename it or put
    // another in its place until the list is done.
    DWORD attributes = GetFileAttributesW(folder.path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    Log log;
    OwnedHandle held(CreateFileW(folder.path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL));
    BY_HANDLE_FILE_INFORMATION info;
    const char* objection = NULL;
    if (!held.valid()) {
        log.Line("refused", folder.narrow, folder.narrowLength, NULL,
                 GetLastError() == ERROR_SHARING_VIOLATION ? "in use" : "cannot be opened");
        return 0;
    }
    if (!GetFileInformationByHandle(held.get(), &info) || !FinalPath(held.get(), folder.final, kFinalCapacity))
        objection = "cannot be inspected";
    else if ((attributes | info.dwFileAttributes) & FILE_ATTRIBUTE_REPARSE_POINT)
        objection = "a link";
    else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        objection = "not a folder";
    if (objection) {
        log.Line("refused", folder.narrow, folder.narrowLength, NULL, objection);
        return 0;
    }

    // A list that cannot be opened is no event, as a missing one; a list
    // refused whole is.
    purgekit::ListFile file;
    purgekit::DeleteList list;
    const char* refusal = file.Read(listPath);
    if (!refusal) refusal = purgekit::DecodeList(file.bytes(), file.size(), &list);
    int removed = 0;
    if (refusal && refusal != purgekit::kListUnreadable) log.Line("refused", deleteList, listLength, NULL, refusal);
    if (!refusal) {
        purgekit::ListCursor cursor = {0, 0};
        purgekit::ListLine line;
        while (purgekit::NextListLine(list, &cursor, &line))
            if (RemoveOne(folder, list, line, log)) ++removed;
    }
    return removed;
}

// "<module path minus its extension>.log" and its folder (with its last
// separator, so that a drive root stays one); left empty when it does not
// fit.
void SetLogPath(HINSTANCE self) {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    DWORD stem = n, name = 0;
    for (DWORD i = n; i > 0 && !name; --i) {
        if (path[i - 1] == L'\\' || path[i - 1] == L'/')
            name = i;
        else if (path[i - 1] == L'.' && stem == n)
            stem = i - 1;
    }
    if (name == 0 || stem + 4 >= MAX_PATH) return;
    path[stem] = 0;
    lstrcpyW(g_logPath, path);
    lstrcatW(g_logPath, L".log");
    lstrcpynW(g_logFolder, path, static_cast<int>(name) + 1);
}

}  // namespace

extern "C" int PURGEKIT_CALL RemoveFilses(const char* componentFolder, const char* deleteList) {
    return RemoveListed(componentFolder, deleteList);
}

extern "C" int PURGEKIT_CALL RemoveFilseSP(const char* componentFolder, const char* deleteList) {
    return RemoveListed(componentFolder, deleteList);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(self);
        SetLogPath(self);
    }
    return TRUE;
}
