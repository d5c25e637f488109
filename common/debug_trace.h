// Debug trace: nothing at all happens unless gbDebug is 1.
//
// A trace line is formatted as wide text (wide-format conventions of
// bounded_text.h) and written as bytes: U+0001..U+00FF become the byte of the
// same value, a line break becomes CR LF, and a character above U+00FF,
// which has no byte of its own, is written as '?'. A line that cannot be
// written is dropped without a word.
#pragma once

#include <windows.h>

extern int gbDebug;

// Launcher: appends the line to the log beside the program file, named by
// the program path up to its last "." followed by ".log". Answers the number
// of characters written, 0 when nothing was written.
int DebugLog(const wchar_t* fmt, ...);

// Helper: writes the line to the standard output.
int HelperTrace(const wchar_t* fmt, ...);

// Shared by both: converts the line and writes it to the handle.
int WriteTraceLine(HANDLE out, const wchar_t* line);

// Longest line either program writes, with room to spare.
const size_t kTraceLineCapacity = 1024;
