// Bounded text composition into fixed buffers.
//
// Every routine here writes at most `cap` characters, terminator included,
// and answers false when the whole result does not fit. On false the buffer
// holds the empty text: a cut text is never handed on as if it were whole.
//
// The formats follow the platform's conventions whatever the compiler: in a
// wide format %s takes a wide text and %S a narrow one; in a narrow format %s
// takes a narrow text and %S a wide one. Besides those only %08x (eight
// lower-case hexadecimal digits) and %% are known. An argument is never read
// as a format.
#pragma once

#include <stdarg.h>
#include <stddef.h>

bool FormatW(wchar_t* dst, size_t cap, const wchar_t* fmt, ...);
bool VFormatW(wchar_t* dst, size_t cap, const wchar_t* fmt, va_list args);
bool FormatA(char* dst, size_t cap, const char* fmt, ...);

// Narrowing: each code unit from U+0001 to U+00FF becomes the byte of the
// same value. A text is narrowed only when the system's narrow code page
// reads the result back as the very same text; anything else (a character
// above U+00FF, or a byte that the code page reads as another character)
// answers false, so that a different path can never come out of it.
bool NarrowExact(char* dst, size_t cap, const wchar_t* src);

// Widening: each byte becomes the code unit of the same value.
bool WidenBytes(wchar_t* dst, size_t cap, const char* src);

// Plain copy; false (and an empty dst) when it does not fit.
bool CopyText(wchar_t* dst, size_t cap, const wchar_t* src);

// Appends src to the text already in dst; false (dst unchanged) when the
// whole of it does not fit.
bool AppendText(wchar_t* dst, size_t cap, const wchar_t* src);

size_t TextLength(const wchar_t* text);
bool TextEquals(const wchar_t* a, const wchar_t* b);  // exact, case-sensitive

// Compares code unit by code unit with only A-Z mapped to a-z: the
// runtime's case-blind comparison in its default locale. Answers the
// difference of the first pair that differs (the terminator counts).
int CompareNoCaseAscii(const wchar_t* a, const wchar_t* b);
