// The trace line both programs write in debug mode; each program's own
// trace routine (the launcher's log, the helper's standard output) is
// declared to that program only.
//
// A trace line is formatted as wide text (wide-format conventions of
// bounded_text.h) and written as bytes of the system's ANSI code page: each
// character that the code page holds exactly as its bytes (so a Latin-1
// letter on code page 1252 as the byte of the same value, a Japanese one on
// 932 as its two bytes), any other as '?', and a line break as CR LF. A
// line that cannot be written is dropped without a word.
#pragma once

#include <windows.h>

// The debug mode of the process, 0 or 1: set only by each program's entry,
// read before every trace line.
extern int gbDebug;

// Longest line either program writes, with room to spare.
const size_t kTraceLineCapacity = 1024;

// Converts a finished line and writes it to `out`. Answers the number of
// characters written, 0 when nothing was. Does not look at gbDebug: its
// callers do, before they format or open anything.
int WriteTraceLine(HANDLE out, const wchar_t* line);

// The same in the code page `codePage` (CP_UTF8 takes every character as
// it is). The deployment runner's log and standard output use it.
int WriteTextLine(HANDLE out, const wchar_t* line, UINT codePage);
