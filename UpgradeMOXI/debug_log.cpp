// The launcher's trace: the log beside its program file.
#include "launcher.h"

#include "bounded_text.h"
#include "debug_trace.h"
#include "plain_file.h"
#include "scoped_handles.h"

namespace {

// The program path without the extension of its file name (a dot in a
// folder name stays), followed by ".log".
bool LogPath(wchar_t (&log)[kPathCapacity]) {
    wchar_t own[kPathCapacity] = {};
    DWORD got = GetModuleFileNameW(NULL, own, kPathCapacity);
    // A path that filled the whole buffer may have been cut: no log then.
    if (got == 0 || got >= kPathCapacity) return false;
    wchar_t* dot = NULL;
    for (wchar_t* p = own; *p; ++p) {
        if (*p == L'\\')
            dot = NULL;
        else if (*p == L'.')
            dot = p;
    }
    if (dot) *dot = 0;
    return FormatW(log, L"%s.log", own);
}

// The folder of the log, opened without sharing for deletion so that it
// cannot be renamed or replaced while it is held; `name` is set to the
// log's file name within `log`.
HANDLE OpenFolderOf(const wchar_t (&log)[kPathCapacity], const wchar_t** name) {
    *name = log;
    for (const wchar_t* p = log; *p; ++p)
        if (*p == L'\\') *name = p + 1;
    wchar_t folder[kPathCapacity] = {};
    if (*name == log || !CopyText(folder, log)) return INVALID_HANDLE_VALUE;
    folder[*name - log] = 0;  // the separator stays: "D:\" is a root
    // Listing access, so that the handle takes part in sharing.
    return CreateFileW(folder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
}

}  // namespace

int DebugLog(const wchar_t* fmt, ...) {
    if (!gbDebug) return 0;
    wchar_t log[kPathCapacity] = {};
    wchar_t line[kTraceLineCapacity];
    va_list args;
    va_start(args, fmt);
    const bool formatted = VFormatW(line, fmt, args);
    va_end(args);
    if (!formatted || !LogPath(log)) return 0;
    // Opened and closed for every line, so that each line is in the file
    // before the launcher goes on (before an error box, for instance).
    const wchar_t* name = NULL;
    FileHandle folder(OpenFolderOf(log, &name));
    if (!folder.valid()) return 0;
    // The elevated launcher must not write through a link into another file.
    const FileHandle file = OpenPlainFileToAppend(folder.get(), log, name);
    if (!file.valid()) return 0;
    return WriteTraceLine(file.get(), line);
}
