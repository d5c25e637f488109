#include "bounded_text.h"

namespace {

// Writes characters into a fixed buffer and remembers whether all of them
// fitted; the terminator always has its place.
struct Writer {
    wchar_t* dst;
    size_t cap;
    size_t len;
    bool fits;

    Writer(wchar_t* d, size_t c) : dst(d), cap(c), len(0), fits(c > 0) {}

    void Put(wchar_t ch) {
        if (!fits) return;
        if (len + 1 >= cap) {
            fits = false;
            return;
        }
        dst[len++] = ch;
    }
    void PutText(const wchar_t* text) {
        for (; text && *text && fits; ++text) Put(*text);
    }
    void PutNarrow(const char* text) {
        wchar_t wide[kMaxConvertedLength + 1] = {};
        if (!text) return;
        if (!WidenExact(wide, text)) {
            fits = false;
            return;
        }
        PutText(wide);
    }
    // Decimal, at least `width` digits (zeros in front).
    void PutDecimal(unsigned int value, unsigned width) {
        wchar_t digits[10];
        unsigned count = 0;
        do {
            digits[count++] = static_cast<wchar_t>(L'0' + value % 10);
            value /= 10;
        } while (value);
        for (; width > count; --width) Put(L'0');
        while (count) Put(digits[--count]);
    }
    void PutHex8(unsigned int value) {
        static const char digits[] = "0123456789abcdef";
        for (int shift = 28; shift >= 0; shift -= 4) Put(static_cast<wchar_t>(digits[(value >> shift) & 0xF]));
    }
    bool Finish() {
        if (cap == 0) return false;
        if (!fits) {
            dst[0] = 0;
            return false;
        }
        dst[len] = 0;
        return true;
    }
};

size_t NarrowLength(const char* text) {
    size_t len = 0;
    while (text[len]) ++len;
    return len;
}

}  // namespace

bool VFormatW(WideBuffer dst, const wchar_t* fmt, va_list args) {
    Writer out(dst.data(), dst.capacity());
    for (const wchar_t* p = fmt; *p && out.fits; ++p) {
        if (*p != L'%') {
            out.Put(*p);
            continue;
        }
        const wchar_t* q = p + 1;
        if (*q == L'%') {
            out.Put(L'%');
            p = q;
            continue;
        }
        if (*q == L's') {
            out.PutText(va_arg(args, const wchar_t*));
            p = q;
            continue;
        }
        if (*q == L'S') {
            out.PutNarrow(va_arg(args, const char*));
            p = q;
            continue;
        }
        if (q[0] == L'0' && q[1] == L'8' && q[2] == L'x') {
            out.PutHex8(va_arg(args, unsigned int));
            p = q + 2;
            continue;
        }
        if (*q == L'u') {
            out.PutDecimal(va_arg(args, unsigned int), 1);
            p = q;
            continue;
        }
        if (q[0] == L'0' && q[1] >= L'2' && q[1] <= L'9' && q[2] == L'u') {
            out.PutDecimal(va_arg(args, unsigned int), static_cast<unsigned>(q[1] - L'0'));
            p = q + 2;
            continue;
        }
        out.Put(L'%');  // an unknown directive stands for itself
    }
    return out.Finish();
}

bool FormatW(WideBuffer dst, const wchar_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    bool ok = VFormatW(dst, fmt, args);
    va_end(args);
    return ok;
}

bool NarrowExact(NarrowBuffer dst, const wchar_t* src) { return NarrowExactIn(CP_ACP, dst, src); }

bool NarrowExactIn(UINT codePage, NarrowBuffer buffer, const wchar_t* src) {
    char* const dst = buffer.data();
    const size_t cap = buffer.capacity();
    if (cap == 0) return false;
    dst[0] = 0;
    const size_t length = TextLength(src);
    if (length == 0) return true;
    if (length > kMaxConvertedLength || cap < 2) return false;
    const size_t room = cap - 1 < 4 * kMaxConvertedLength ? cap - 1 : 4 * kMaxConvertedLength;

    // UTF-8 takes neither flag nor default-character report; the read-back
    // below catches what it cannot hold all the same.
    const bool utf8 = codePage == CP_UTF8 || (codePage == CP_ACP && GetACP() == CP_UTF8);
    BOOL usedDefault = FALSE;
    int bytes = WideCharToMultiByte(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, src, static_cast<int>(length), dst,
                                    static_cast<int>(room), NULL, utf8 ? NULL : &usedDefault);
    wchar_t back[kMaxConvertedLength];
    int chars = bytes > 0 && !usedDefault ? MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, dst, bytes, back,
                                                                static_cast<int>(kMaxConvertedLength))
                                          : 0;
    bool same = chars == static_cast<int>(length);
    for (size_t i = 0; same && i < length; ++i) same = back[i] == src[i];
    if (!same) {
        dst[0] = 0;
        return false;
    }
    dst[bytes] = 0;
    return true;
}

bool WidenExact(WideBuffer buffer, const char* src) {
    wchar_t* const dst = buffer.data();
    const size_t cap = buffer.capacity();
    if (cap == 0) return false;
    dst[0] = 0;
    const size_t length = NarrowLength(src);
    if (length == 0) return true;
    if (length > 4 * kMaxConvertedLength || cap < 2) return false;
    const size_t room = cap - 1 < kMaxConvertedLength ? cap - 1 : kMaxConvertedLength;
    int chars =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, src, static_cast<int>(length), dst, static_cast<int>(room));
    if (chars <= 0) {
        dst[0] = 0;
        return false;
    }
    dst[chars] = 0;
    return true;
}

bool CopyText(WideBuffer dst, const wchar_t* src) { return FormatW(dst, L"%s", src); }

bool AppendText(WideBuffer buffer, const wchar_t* src) {
    wchar_t* const dst = buffer.data();
    const size_t cap = buffer.capacity();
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
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

int CompareNoCaseAscii(const wchar_t* a, const wchar_t* b) {
    return CompareNoCaseAscii(a, TextLength(a), b, TextLength(b));
}

int CompareNoCaseAscii(const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength) {
    for (size_t i = 0;; ++i) {
        int x = i < aLength ? a[i] : 0;
        int y = i < bLength ? b[i] : 0;
        if (x >= L'A' && x <= L'Z') x += 32;
        if (y >= L'A' && y <= L'Z') y += 32;
        if (x != y || x == 0) return x - y;
    }
}

bool IsWhiteSpace(wchar_t c) {
    // The runtime's own table for U+0000..U+00FF differs from the system's
    // character types only there: U+0085 is a control character to it.
    if (c == 0x85) return false;
    WORD type = 0;
    return GetStringTypeW(CT_CTYPE1, &c, 1, &type) && (type & C1_SPACE);
}
