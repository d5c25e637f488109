#include "bounded_text.h"

#include <windows.h>

namespace {

// Writes characters into a fixed buffer and remembers whether all of them
// fitted; the terminator always has its place.
template <typename Ch>
struct Writer {
    Ch* dst;
    size_t cap;
    size_t len;
    bool fits;

    Writer(Ch* d, size_t c) : dst(d), cap(c), len(0), fits(c > 0) {}

    void Put(unsigned int ch) {
        if (!fits) return;
        if (len + 1 >= cap) { fits = false; return; }
        dst[len++] = static_cast<Ch>(ch);
    }
    template <typename Src>
    void PutText(const Src* text, unsigned int limit) {
        if (!text) return;
        for (; *text && fits; ++text) {
            unsigned int ch = static_cast<unsigned int>(
                sizeof(Src) == 1 ? static_cast<unsigned char>(*text) : *text);
            if (ch > limit) { fits = false; return; }
            Put(ch);
        }
    }
    void PutHex8(unsigned int value) {
        static const char digits[] = "0123456789abcdef";
        for (int shift = 28; shift >= 0; shift -= 4) Put(digits[(value >> shift) & 0xF]);
    }
    bool Finish() {
        if (cap == 0) return false;
        if (!fits) { dst[0] = 0; return false; }
        dst[len] = 0;
        return true;
    }
};

// Both wide and narrow formats: %s is the text of the format's own width,
// %S the other one, %08x a number and %% a percent sign.
template <typename Ch>
bool Compose(Ch* dst, size_t cap, const Ch* fmt, va_list args) {
    Writer<Ch> out(dst, cap);
    const unsigned int limit = sizeof(Ch) == 1 ? 0xFF : 0xFFFF;
    for (const Ch* p = fmt; *p && out.fits; ++p) {
        if (*p != '%') { out.Put(static_cast<unsigned int>(*p) & limit); continue; }
        const Ch* q = p + 1;
        if (*q == '%') { out.Put('%'); p = q; continue; }
        if (*q == 's' || *q == 'S') {
            bool wideArg = (*q == 's') == (sizeof(Ch) == 2);
            if (wideArg) out.PutText(va_arg(args, const wchar_t*), limit);
            else out.PutText(va_arg(args, const char*), limit);
            p = q;
            continue;
        }
        if (q[0] == '0' && q[1] == '8' && q[2] == 'x') {
            out.PutHex8(va_arg(args, unsigned int));
            p = q + 2;
            continue;
        }
        out.Put('%');  // an unknown directive stands for itself
    }
    return out.Finish();
}

// True when the narrow code page reads every byte of text as the code unit
// of the same value.
bool ReadsBackAsBytes(const char* text) {
    int len = 0;
    bool high = false;
    for (const char* p = text; *p; ++p, ++len) high |= static_cast<unsigned char>(*p) >= 0x80;
    if (!high) return true;
    wchar_t back[1024];
    if (len >= static_cast<int>(sizeof(back) / sizeof(back[0]))) return false;
    int got = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, len, back, len);
    if (got != len) return false;
    for (int i = 0; i < len; ++i)
        if (back[i] != static_cast<unsigned char>(text[i])) return false;
    return true;
}

}  // namespace

bool VFormatW(wchar_t* dst, size_t cap, const wchar_t* fmt, va_list args) {
    return Compose(dst, cap, fmt, args);
}

bool FormatW(wchar_t* dst, size_t cap, const wchar_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    bool ok = Compose(dst, cap, fmt, args);
    va_end(args);
    return ok;
}

bool FormatA(char* dst, size_t cap, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    bool ok = Compose(dst, cap, fmt, args);
    va_end(args);
    if (ok && !ReadsBackAsBytes(dst)) { dst[0] = 0; ok = false; }
    return ok;
}

bool NarrowExact(char* dst, size_t cap, const wchar_t* src) {
    return FormatA(dst, cap, "%S", src);
}

bool WidenBytes(wchar_t* dst, size_t cap, const char* src) {
    return FormatW(dst, cap, L"%S", src);
}

bool CopyText(wchar_t* dst, size_t cap, const wchar_t* src) {
    return FormatW(dst, cap, L"%s", src);
}

bool AppendText(wchar_t* dst, size_t cap, const wchar_t* src) {
    size_t len = TextLength(dst);
    if (len >= cap) return false;
    size_t add = TextLength(src);
    if (add >= cap - len) return false;
    for (size_t i = 0; i <= add; ++i) dst[len + i] = src[i];
    return true;
}

size_t TextLength(const wchar_t* text) {
    size_t len = 0;
    while (text[len]) ++len;
    return len;
}

bool TextEquals(const wchar_t* a, const wchar_t* b) {
    while (*a && *a == *b) { ++a; ++b; }
    return *a == *b;
}

int CompareNoCaseAscii(const wchar_t* a, const wchar_t* b) {
    for (;; ++a, ++b) {
        int x = (*a >= L'A' && *a <= L'Z') ? *a + 32 : *a;
        int y = (*b >= L'A' && *b <= L'Z') ? *b + 32 : *b;
        if (x != y || x == 0) return x - y;
    }
}
