// Bounded text composition into fixed buffers.
//
// Every routine here writes at most the buffer's capacity, terminator
// included, and answers false when the whole result does not fit. On false
// the buffer holds the empty text: a cut text is never handed on as if it
// were whole. An answer may be ignored only where the caller says why the
// text always fits.
#pragma once

#include <windows.h>

#include <stdarg.h>
#include <stddef.h>

// A text buffer with its capacity in characters, terminator included, both
// taken from the array itself: a routine that receives one cannot be handed
// a small buffer with a large capacity.
template <typename Char>
class TextBuffer {
public:
    template <size_t N>
    TextBuffer(Char (&array)[N]) : data_(array), capacity_(N) {}  // NOLINT: implicit on purpose

    Char* data() const { return data_; }
    size_t capacity() const { return capacity_; }
    // The same buffer with at most `count` characters of room.
    TextBuffer First(size_t count) const { return TextBuffer(data_, count < capacity_ ? count : capacity_); }

private:
    TextBuffer(Char* data, size_t capacity) : data_(data), capacity_(capacity) {}

    Char* data_;
    size_t capacity_;
};
using WideBuffer = TextBuffer<wchar_t>;
using NarrowBuffer = TextBuffer<char>;

// Wide formats follow the platform's conventions whatever the compiler: %s
// takes a wide text and %S a narrow one (read in the system's ANSI code
// page). Besides those only %08x (eight lower-case hexadecimal digits), %u
// (an unsigned decimal), %02u to %09u (the same with at least that many
// digits, zeros in front) and %% are known; any other directive stands for
// itself. An argument is never read as a format.
[[nodiscard]] bool FormatW(WideBuffer dst, const wchar_t* fmt, ...);
[[nodiscard]] bool VFormatW(WideBuffer dst, const wchar_t* fmt, va_list args);

// Narrowing through the system's ANSI code page, without best-fit mapping:
// the text is accepted only when the bytes read back as exactly the same
// text, so that a different path can never come out of it. The In variant
// names the code page (CP_ACP for the system's).
[[nodiscard]] bool NarrowExact(NarrowBuffer dst, const wchar_t* src);
[[nodiscard]] bool NarrowExactIn(UINT codePage, NarrowBuffer dst, const wchar_t* src);

// Widening of a narrow text of the system's ANSI code page; false for a
// byte sequence that the code page does not define.
[[nodiscard]] bool WidenExact(WideBuffer dst, const char* src);

// The longest text the two conversions take, in characters.
const size_t kMaxConvertedLength = 1024;

// Plain copy; false (and an empty dst) when it does not fit.
[[nodiscard]] bool CopyText(WideBuffer dst, const wchar_t* src);

// Appends src to the text already in dst; false (dst unchanged) when the
// whole of it does not fit.
[[nodiscard]] bool AppendText(WideBuffer dst, const wchar_t* src);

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
