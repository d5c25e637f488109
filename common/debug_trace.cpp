#include "debug_trace.h"

#include "bounded_text.h"

int gbDebug = 0;

int WriteTraceLine(HANDLE out, const wchar_t* line) {
    if (out == NULL || out == INVALID_HANDLE_VALUE) return 0;
    char bytes[2 * kTraceLineCapacity];
    DWORD count = 0;
    int chars = 0;
    for (const wchar_t* p = line; *p && count + 2 <= sizeof(bytes); ++p, ++chars) {
        if (*p == L'\n') bytes[count++] = '\r';
        bytes[count++] = static_cast<char>(*p <= 0xFF ? *p : L'?');
    }
    DWORD written = 0;
    if (!WriteFile(out, bytes, count, &written, NULL) || written != count) return 0;
    return chars;
}

namespace {

bool LogPath(wchar_t (&log)[MAX_PATH]) {
    wchar_t own[MAX_PATH] = {};
    DWORD got = GetModuleFileNameW(NULL, own, MAX_PATH);
    // A path that filled the whole buffer may have been cut: no log then.
    if (got == 0 || got >= MAX_PATH) return false;
    wchar_t* dot = NULL;
    for (wchar_t* p = own; *p; ++p)
        if (*p == L'.') dot = p;
    if (dot) *dot = 0;
    return FormatW(log, MAX_PATH, L"%s.log", own);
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
    // before the launcher goes on (before an error box, for instance).
    HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 0;
    int written = WriteTraceLine(file, line);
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
