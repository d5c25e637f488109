// Bounded text composition into fixed buffers.
//
// Every routine here writes at most `cap` characters, terminator included,
// and answers false when the whole result does not fit. On false the buffer
// holds the empty text: a cut text is never handed on as if it were whole.
#pragma once

#include <windows.h>

#include <stdarg.h>
#include <stddef.h>

// Wide formats follow the platform's conventions whatever the compiler: %s
// takes a wide text and %S a narrow one (read in the system's ANSI code
// page). Besides those only %08x (eight lower-case hexadecimal digits) and
// %% are known; any other directive stands for itself. An argument is never
// read as a format.
bool FormatW(wchar_t* dst, size_t cap, const wchar_t* fmt, ...);
bool VFormatW(wchar_t* dst, size_t cap, const wchar_t* fmt, va_list args);

// Narrowing through the system's ANSI code page, without best-fit mapping:
// the text is accepted only when the bytes read back as exactly the same
// text, so that a different path can never come out of it. The In variant
// names the code page (CP_ACP for the system's).
bool NarrowExact(char* dst, size_t cap, const wchar_t* src);
bool NarrowExactIn(UINT codePage, char* dst, size_t cap, const wchar_t* src);

// Widening of a narrow text of the system's ANSI code page; false for a
// byte sequence that the code page does not define.
bool WidenExact(wchar_t* dst, size_t cap, const char* src);

// The longest text the two conversions take, in characters.
const size_t kMaxConvertedLength = 1024;

// Plain copy; false (and an empty dst) when it does not fit.
bool CopyText(wchar_t* dst, size_t cap, const wchar_t* src);

// Appends src to the text already in dst; false (dst unchanged) when the
// whole of it does not fit.
bool AppendText(wchar_t* dst, size_t cap, const wchar_t* src);

size_t TextLength(const wchar_t* text);
bool TextEquals(const wchar_t* a, const wchar_t* b);  // exact, case-sensitive

// Compares code unit by code unit with only A-Z mapped to a-z: the
// runtime's case-blind comparison in its default locale (_wcsicmp).
// Answers the difference of the first pair that differs; the text that
// ends first compares as its terminator, 0. The counted form compares
// pieces of texts, each of `length` units.
int CompareNoCaseAscii(const wchar_t* a, const wchar_t* b);
int CompareNoCaseAscii(const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength);

// White space as the runtime's iswspace classes it in its default locale
// (the system's character type C1_SPACE), without loading the runtime.
bool IsWhiteSpace(wchar_t c);
