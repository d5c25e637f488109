// Version ordering. Works on pieces of the callers' texts in place: nothing
// is copied and nothing allocated.
#include "compare_version.h"

#include "bounded_text.h"

namespace {

typedef VersionSpan Span;

bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

int Sign(long long a, long long b) { return (a > b) - (a < b); }

int CompareNoCase(Span a, Span b) { return CompareNoCaseAscii(a.p, a.n, b.p, b.n); }

bool SpanIsNumeric(Span s) {
    for (size_t i = 0; i < s.n; ++i)
        if (!IsAsciiDigit(s.p[i])) return false;
    return true;
}

void SplitFourth(Span field, Span* prefix, Span* tail) {
    if (field.n >= 2 && ((field.p[0] == L'3' && field.p[1] == L'2') || (field.p[0] == L'6' && field.p[1] == L'4'))) {
        field.p += 2;
        field.n -= 2;
    }
    size_t i = 0;
    while (i < field.n && !IsAsciiDigit(field.p[i])) ++i;
    prefix->p = field.p;
    prefix->n = i;
    tail->p = field.p + i;
    tail->n = field.n - i;
}

// The fourth fields: a leading "32" or "64" dropped, the letters before the
// first digit (the prefix) compared case-blind, an empty prefix counting as
// newer, then the rest (the tail) as a number when both are all ASCII
// digits, else case-blind as text.
int CompareFourth(Span installed, Span setup) {
    Span ip, it, sp, st;
    SplitFourth(installed, &ip, &it);
    SplitFourth(setup, &sp, &st);
    if (ip.n == 0 && sp.n != 0) return 1;
    if (ip.n != 0 && sp.n == 0) return -1;
    int byPrefix = CompareNoCase(ip, sp);
    if (byPrefix != 0) return byPrefix;
    if (SpanIsNumeric(it) && SpanIsNumeric(st)) return Sign(VersionFieldValue(it), VersionFieldValue(st));
    return CompareNoCase(it, st);
}

}  // namespace

int SplitVersionFields(const wchar_t* text, Span (&fields)[4]) {
    int count = 0;
    const wchar_t* start = text;
    for (const wchar_t* p = text;; ++p) {
        if (*p == L'.' || *p == 0) {
            fields[count].p = start;
            fields[count].n = static_cast<size_t>(p - start);
            ++count;
            if (*p == 0 || count == 4) return count;
            start = p + 1;
        }
    }
}

// Held in 64 bits and saturated, so that no field can wrap around into the
// wrong order.
long long VersionFieldValue(Span s, size_t* digitsEnd) {
    size_t i = 0;
    while (i < s.n && IsWhiteSpace(s.p[i])) ++i;
    bool negative = false;
    if (i < s.n && (s.p[i] == L'+' || s.p[i] == L'-')) negative = s.p[i++] == L'-';
    long long value = 0;
    for (; i < s.n && IsAsciiDigit(s.p[i]); ++i)
        if (value < 100000000000000000LL) value = value * 10 + (s.p[i] - L'0');
    if (digitsEnd) *digitsEnd = i;
    return negative ? -value : value;
}

int CompareVersion(const wchar_t* installed, const wchar_t* setup) {
    Span a[4], b[4];
    int na = SplitVersionFields(installed, a);
    int nb = SplitVersionFields(setup, b);
    for (int i = 0; i < 3; ++i) {
        long long x = i < na ? VersionFieldValue(a[i]) : 0;
        long long y = i < nb ? VersionFieldValue(b[i]) : 0;
        if (x != y) return Sign(x, y);
    }
    if (na < 4 && nb < 4) return 0;
    if (na < 4) return 1;
    if (nb < 4) return -1;
    return CompareFourth(a[3], b[3]);
}
