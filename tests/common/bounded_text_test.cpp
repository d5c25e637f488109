// Bounded formatting where it matters: what fits, what does not, and what a
// directive and an argument mean.
#include "bench.h"
#include "bounded_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <wctype.h>

namespace {

const size_t kBuffer = 64;

// ---------------------------------------------------------------- wide formats

struct WideCase {
    const char* what;
    size_t cap;
    std::function<bool(WideBuffer)> format;
    bool fits;
    const wchar_t* text;  // the whole buffer's text afterwards
};

std::ostream& operator<<(std::ostream& out, const WideCase& c) { return out << c.what; }

class WideFormat : public testing::TestWithParam<WideCase> {};

TEST_P(WideFormat, GivesTheWholeTextOrTheEmptyOne) {
    wchar_t buffer[kBuffer];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    EXPECT_EQ(GetParam().fits, GetParam().format(WideBuffer(buffer).First(GetParam().cap)));
    EXPECT_EQ(std::wstring(GetParam().text), buffer);
    // Nothing written beyond the capacity.
    EXPECT_TRUE(std::all_of(buffer + GetParam().cap, std::end(buffer), [](wchar_t c) { return c == L'#'; }));
}

INSTANTIATE_TEST_SUITE_P(
    Common, WideFormat,
    testing::Values(
        WideCase{"%s is wide", kBuffer, [](WideBuffer d) { return FormatW(d, L"%s\\%s", L"C:\\\u4e2d", L"b"); }, true,
                 L"C:\\\u4e2d\\b"},
        // The bench's machine runs code page 1252, which reads 0x80 as the euro sign.
        WideCase{"%S is narrow, read in the ANSI code page", kBuffer,
                 [](WideBuffer d) { return FormatW(d, L"[%S]", "caf\xE9\x80"); }, true, L"[caf\u00e9\u20ac]"},
        WideCase{"%08x: eight lower-case digits", kBuffer,
                 [](WideBuffer d) { return FormatW(d, L"%08x|%08x", 0x804E01ABu, 0xBCu); }, true, L"804e01ab|000000bc"},
        WideCase{"%u in decimal, %0Nu with at least N digits", kBuffer,
                 [](WideBuffer d) { return FormatW(d, L"%u|%u|%02u|%04u|%03u", 0u, 4294967295u, 7u, 2024u, 12345u); },
                 true, L"0|4294967295|07|2024|12345"},
        WideCase{"%% is one percent sign", kBuffer, [](WideBuffer d) { return FormatW(d, L"100%% of %s", L"it"); },
                 true, L"100% of it"},
        WideCase{"an argument is never a format", kBuffer,
                 [](WideBuffer d) { return FormatW(d, L"[%s]", L"%s%08x%%%S"); }, true, L"[%s%08x%%%S]"},
        WideCase{"exactly fits", 5, [](WideBuffer d) { return FormatW(d, L"%s", L"abcd"); }, true, L"abcd"},
        WideCase{"one short: empty, never cut", 4, [](WideBuffer d) { return FormatW(d, L"%s", L"abcd"); }, false, L""},
        WideCase{"too long in the format itself", 4, [](WideBuffer d) { return FormatW(d, L"abcdef"); }, false, L""},
        WideCase{"copy that fits", 3, [](WideBuffer d) { return CopyText(d, L"ab"); }, true, L"ab"},
        WideCase{"copy that does not", 3, [](WideBuffer d) { return CopyText(d, L"abc"); }, false, L""},
        WideCase{"widened in the ANSI code page", kBuffer,
                 [](WideBuffer d) { return WidenExact(d, "\x01\x7F\x80\xE9"); }, true, L"\x01\x7F\u20ac\u00e9"},
        WideCase{"widening that does not fit", 3, [](WideBuffer d) { return WidenExact(d, "abc"); }, false, L""}));

TEST(AppendText, LeavesTheTextUnchangedWhenTheRestDoesNotFit) {
    wchar_t text[8] = L"abc";
    EXPECT_TRUE(AppendText(text, L"defg"));
    EXPECT_STREQ(L"abcdefg", text);
    EXPECT_FALSE(AppendText(text, L"h"));
    EXPECT_STREQ(L"abcdefg", text);
}

// ---------------------------------------------------------------- narrowing

// Each of the five languages' code pages, with the bytes its encoding
// gives: a text is narrowed only when it reads back as the same text.
struct NarrowCase {
    const char* what;
    UINT codePage;
    size_t cap;
    const wchar_t* text;
    bool fits;
    std::string bytes;
};

std::ostream& operator<<(std::ostream& out, const NarrowCase& c) { return out << c.what; }

class Narrowing : public testing::TestWithParam<NarrowCase> {};

TEST_P(Narrowing, GivesTheCodePagesExactBytesOrTheEmptyText) {
    const NarrowCase& c = GetParam();
    char buffer[kBuffer];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    EXPECT_EQ(c.fits, NarrowExactIn(c.codePage, NarrowBuffer(buffer).First(c.cap), c.text));
    EXPECT_EQ(c.bytes, std::string(buffer));
    EXPECT_TRUE(std::all_of(buffer + c.cap, std::end(buffer), [](char b) { return b == '#'; }));
}

INSTANTIATE_TEST_SUITE_P(
    Common, Narrowing,
    testing::Values(NarrowCase{"ASCII exactly fits", 1252, 4, L"abc", true, "abc"},
                    NarrowCase{"ASCII one short", 1252, 3, L"abc", false, ""},
                    NarrowCase{"Latin-1 on 1252 keeps its own bytes", 1252, kBuffer, L"Caf\u00e9\u00ff\u00a0", true,
                               "Caf\xE9\xFF\xA0"},
                    NarrowCase{"the euro sign on 1252", 1252, kBuffer, L"\u20ac", true, "\x80"},
                    // 1252 reads byte 0x80 as the euro sign: not the same text again.
                    NarrowCase{"U+0080 on 1252", 1252, kBuffer, L"a\u0080", false, ""},
                    NarrowCase{"Chinese on 1252", 1252, kBuffer, L"\u4e2d", false, ""},
                    NarrowCase{"Japanese on 932", 932, kBuffer, L"C:\\\u7530\u4e2d", true, "C:\\\x93\x63\x92\x86"},
                    // The second byte of U+30BD is 0x5C, the backslash: the bytes are
                    // handed on exactly, and read as one character by the code page.
                    NarrowCase{"a trail byte that is a backslash on 932", 932, kBuffer, L"\u30bd\u30d5\u30c8", true,
                               "\x83\x5C\x83\x74\x83\x67"},
                    NarrowCase{"double-byte text exactly fits", 932, 5, L"\u7530\u4e2d", true, "\x93\x63\x92\x86"},
                    NarrowCase{"double-byte text one byte short", 932, 4, L"\u7530\u4e2d", false, ""},
                    // Best fit would make the yen sign a backslash, another path.
                    NarrowCase{"no best fit on 932", 932, kBuffer, L"a\u00a5b", false, ""},
                    NarrowCase{"Latin-1 on 932", 932, kBuffer, L"caf\u00e9", false, ""},
                    NarrowCase{"Simplified Chinese on 936", 936, kBuffer, L"\u5347\u7ea7\u4ecb\u8d28", true,
                               "\xC9\xFD\xBC\xB6\xBD\xE9\xD6\xCA"},
                    NarrowCase{"Traditional Chinese on 950", 950, kBuffer, L"\u5347\u7d1a\u5a92\u9ad4", true,
                               "\xA4\xC9\xAF\xC5\xB4\x43\xC5\xE9"},
                    NarrowCase{"Korean on 949", 949, kBuffer, L"\uc5c5\uadf8\ub808\uc774\ub4dc", true,
                               "\xBE\xF7\xB1\xD7\xB7\xB9\xC0\xCC\xB5\xE5"},
                    NarrowCase{"Korean on 936", 936, kBuffer, L"\uc5c5", false, ""},
                    NarrowCase{"UTF-8 as the code page", CP_UTF8, kBuffer, L"\u7530", true, "\xE7\x94\xB0"},
                    NarrowCase{"a lone surrogate in UTF-8", CP_UTF8, kBuffer, L"a\xD800", false, ""}));

// The programs load no C runtime; their white space must still be the one
// the runtime's iswspace knows, for every code unit.
TEST(IsWhiteSpace, AgreesWithTheRuntimesIswspaceEverywhere) {
    std::string differing;
    for (unsigned c = 0; c <= 0xFFFF; ++c)
        if ((iswspace(static_cast<wint_t>(c)) != 0) != IsWhiteSpace(static_cast<wchar_t>(c)) && differing.size() < 80)
            differing += " U+" + std::to_string(c);
    EXPECT_EQ("", differing);
}

// The bench's English machine runs code page 1252, where the euro sign has
// the byte 0x80 (a byte-for-code-unit rule would refuse it).
TEST(NarrowExact, NarrowsInTheSystemsCodePage) {
    ASSERT_EQ(1252u, GetACP());
    char bytes[8];
    EXPECT_TRUE(NarrowExact(bytes, L"\u20ac"));
    EXPECT_EQ("\x80", std::string(bytes));
}

}  // namespace
