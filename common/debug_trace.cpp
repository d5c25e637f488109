#include "debug_trace.h"

#include "bounded_text.h"

int gbDebug = 0;

int WriteTraceLine(HANDLE out, const wchar_t* line) {
    if (out == NULL || out == INVALID_HANDLE_VALUE) return 0;
    const size_t length = TextLength(line);
    if (length >= kTraceLineCapacity) return 0;

    // Up to three bytes a character (UTF-8 as the ANSI code page), and room
    // for a CR before every line break.
    char converted[3 * kTraceLineCapacity];
    int count = 0;
    if (length > 0) {
        const bool utf8 = GetACP() == CP_UTF8;
        count = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, line, static_cast<int>(length),
                                    converted, sizeof(converted), utf8 ? NULL : "?", NULL);
        if (count <= 0) return 0;
    }
    // A line break byte is never part of a double-byte character.
    char bytes[2 * sizeof(converted)];
    DWORD total = 0;
    for (int i = 0; i < count; ++i) {
        if (converted[i] == '\n') bytes[total++] = '\r';
        bytes[total++] = converted[i];
    }
    DWORD written = 0;
    if (!WriteFile(out, bytes, total, &written, NULL) || written != total) return 0;
    return static_cast<int>(length);
}

namespace {

// The program path without the extension of its file name (a dot in a
// folder name stays), followed by ".log".
bool LogPath(wchar_t (&log)[MAX_PATH]) {
    wchar_t own[MAX_PATH] = {};
    DWORD got = GetModuleFileNameW(NULL, own, MAX_PATH);
    // A path that filled the whole buffer may have been cut: no log then.
    if (got == 0 || got >= MAX_PATH) return false;
    wchar_t* dot = NULL;
    for (wchar_t* p = own; *p; ++p) {
        if (*p == L'\\') dot = NULL;
        else if (*p == L'.') dot = p;
    }
    if (dot) *dot = 0;
    return FormatW(log, MAX_PATH, L"%s.log", own);
}

// The elevated launcher must not write through a link into another file:
// only a plain file with a single name on disk is written to.
bool IsPlainSingleFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
           info.nNumberOfLinks == 1 &&
           !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

enum Destination { kLauncherLog, kStandardOutput };

int WriteFormatted(Destination to, const wchar_t* fmt, va_list args) {
    if (!gbDebug) return 0;
    wchar_t log[MAX_PATH];
    if (to == kLauncherLog && !LogPath(log)) return 0;
    wchar_t line[kTraceLineCapacity];
    if (!VFormatW(line, kTraceLineCapacity, fmt, args)) return 0;
    if (to == kStandardOutput) return WriteTraceLine(GetStdHandle(STD_OUTPUT_HANDLE), line);

    // Opened and closed for every line, so that each line is in the file
    // before the launcher goes on (before an error box, for instance). A
    // link is opened as itself, not followed.
    HANDLE file = CreateFileW(log, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (file == INVALID_HANDLE_VALUE) return 0;
    int written = IsPlainSingleFile(file) ? WriteTraceLine(file, line) : 0;
    CloseHandle(file);
    return written;
}

}  // namespace

int DebugLog(const wchar_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int written = WriteFormatted(kLauncherLog, fmt, args);
    va_end(args);
    return written;
}

int HelperTrace(const wchar_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int written = WriteFormatted(kStandardOutput, fmt, args);
    va_end(args);
    return written;
}
