// Debug trace: nothing at all happens unless gbDebug is 1.
//
// A trace line is formatted as wide text (wide-format conventions of
// bounded_text.h) and written as bytes of the system's ANSI code page: each
// character that the code page holds exactly as its bytes (so a Latin-1
// letter on code page 1252 as the byte of the same value, a Japanese one on
// 932 as its two bytes), any other as '?', and a line break as CR LF. A
// line that cannot be written is dropped without a word.
#pragma once

#include <windows.h>

extern int gbDebug;

// Launcher: appends the line to the log beside the program file, named by
// the program path without the extension of the file name, followed by
// ".log". The log is written only while it is a plain file that is no link
// to another one. Answers the number of characters written, 0 when nothing
// was written.
int DebugLog(const wchar_t* fmt, ...);

// Helper: writes the line to the standard output.
int HelperTrace(const wchar_t* fmt, ...);

// Shared by both: converts the line and writes it to the handle.
int WriteTraceLine(HANDLE out, const wchar_t* line);

// Longest line either program writes, with room to spare.
const size_t kTraceLineCapacity = 1024;
