// Bounded formatting where it matters: what fits, what does not, and what a
// directive and an argument mean.
#include "bench.h"
#include "bounded_text.h"
#include "message_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

const size_t kBuffer = 64;

// ---------------------------------------------------------------- wide formats

struct WideCase {
    const char* what;
    size_t cap;
    std::function<bool(wchar_t*, size_t)> format;
    bool fits;
    const wchar_t* text;  // the whole buffer's text afterwards
};

std::ostream& operator<<(std::ostream& out, const WideCase& c) { return out << c.what; }

class WideFormat : public testing::TestWithParam<WideCase> {};

TEST_P(WideFormat, GivesTheWholeTextOrTheEmptyOne) {
    wchar_t buffer[kBuffer];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    EXPECT_EQ(GetParam().fits, GetParam().format(buffer, GetParam().cap));
    EXPECT_EQ(std::wstring(GetParam().text), buffer);
    // Nothing written beyond the capacity.
    EXPECT_TRUE(std::all_of(buffer + GetParam().cap, std::end(buffer), [](wchar_t c) { return c == L'#'; }));
}

INSTANTIATE_TEST_SUITE_P(
    Common, WideFormat,
    testing::Values(
        WideCase{"%s is wide", kBuffer,
                 [](wchar_t* d, size_t n) { return FormatW(d, n, L"%s\\%s", L"C:\\\u4e2d", L"b"); }, true,
                 L"C:\\\u4e2d\\b"},
        WideCase{"%S is narrow, each byte one character", kBuffer,
                 [](wchar_t* d, size_t n) { return FormatW(d, n, L"[%S]", "caf\xE9\xFF"); }, true,
                 L"[caf\u00e9\u00ff]"},
        WideCase{"%08x: eight lower-case digits", kBuffer,
                 [](wchar_t* d, size_t n) { return FormatW(d, n, L"%08x|%08x", 0x804E01ABu, 0xBCu); }, true,
                 L"804e01ab|000000bc"},
        WideCase{"%% is one percent sign", kBuffer,
                 [](wchar_t* d, size_t n) { return FormatW(d, n, L"100%% of %s", L"it"); }, true,
                 L"100% of it"},
        WideCase{"an argument is never a format", kBuffer,
                 [](wchar_t* d, size_t n) { return FormatW(d, n, L"[%s]", L"%s%08x%%%S"); }, true,
                 L"[%s%08x%%%S]"},
        WideCase{"exactly fits", 5, [](wchar_t* d, size_t n) { return FormatW(d, n, L"%s", L"abcd"); }, true,
                 L"abcd"},
        WideCase{"one short: empty, never cut", 4,
                 [](wchar_t* d, size_t n) { return FormatW(d, n, L"%s", L"abcd"); }, false, L""},
        WideCase{"too long in the format itself", 4,
                 [](wchar_t* d, size_t n) { return FormatW(d, n, L"abcdef"); }, false, L""},
        WideCase{"copy that fits", 3, [](wchar_t* d, size_t n) { return CopyText(d, n, L"ab"); }, true, L"ab"},
        WideCase{"copy that does not", 3, [](wchar_t* d, size_t n) { return CopyText(d, n, L"abc"); }, false,
                 L""},
        WideCase{"bytes widened one by one", kBuffer,
                 [](wchar_t* d, size_t n) { return WidenBytes(d, n, "\x01\x7F\x80\xE9"); }, true,
                 L"\x01\x7F\x80\xE9"}));

TEST(AppendText, LeavesTheTextUnchangedWhenTheRestDoesNotFit) {
    wchar_t text[8] = L"abc";
    EXPECT_TRUE(AppendText(text, 8, L"defg"));
    EXPECT_STREQ(L"abcdefg", text);
    EXPECT_FALSE(AppendText(text, 8, L"h"));
    EXPECT_STREQ(L"abcdefg", text);
}

// ---------------------------------------------------------------- narrow formats

struct NarrowCase {
    const char* what;
    size_t cap;
    std::function<bool(char*, size_t)> format;
    bool fits;
    std::string bytes;
};

std::ostream& operator<<(std::ostream& out, const NarrowCase& c) { return out << c.what; }

class NarrowFormat : public testing::TestWithParam<NarrowCase> {};

TEST_P(NarrowFormat, GivesTheExactBytesOrTheEmptyText) {
    char buffer[kBuffer];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    EXPECT_EQ(GetParam().fits, GetParam().format(buffer, GetParam().cap));
    EXPECT_EQ(GetParam().bytes, std::string(buffer));
}

INSTANTIATE_TEST_SUITE_P(
    Common, NarrowFormat,
    testing::Values(
        NarrowCase{"%s narrow, %S wide", kBuffer,
                   [](char* d, size_t n) { return FormatA(d, n, "%s\\KORVELL\\%S", "C:\\P", L"Caf\u00e9"); }, true,
                   "C:\\P\\KORVELL\\Caf\xE9"},
        NarrowCase{"%08x and %%", kBuffer,
                   [](char* d, size_t n) { return FormatA(d, n, "%08x %%", 0xABCDEF12u); }, true, "abcdef12 %"},
        NarrowCase{"an argument is never a format", kBuffer,
                   [](char* d, size_t n) { return FormatA(d, n, "%S", L"%s%S%%"); }, true, "%s%S%%"},
        NarrowCase{"a wide argument above U+00FF", kBuffer,
                   [](char* d, size_t n) { return FormatA(d, n, "x%S", L"a\u0100"); }, false, ""},
        NarrowCase{"exactly fits", 4, [](char* d, size_t n) { return NarrowExact(d, n, L"abc"); }, true, "abc"},
        NarrowCase{"one short", 3, [](char* d, size_t n) { return NarrowExact(d, n, L"abc"); }, false, ""},
        NarrowCase{"Latin-1 narrows to its own bytes", kBuffer,
                   [](char* d, size_t n) { return NarrowExact(d, n, L"\u00e9\u00ff\u00a0"); }, true,
                   "\xE9\xFF\xA0"},
        NarrowCase{"U+0100 has no byte", kBuffer,
                   [](char* d, size_t n) { return NarrowExact(d, n, L"ok\u0100"); }, false, ""},
        NarrowCase{"U+4E2D has no byte", kBuffer,
                   [](char* d, size_t n) { return NarrowExact(d, n, L"\u4e2d"); }, false, ""},
        // Code page 1252 reads byte 0x80 as U+20AC: not the same text again.
        NarrowCase{"a byte the code page reads as another character", kBuffer,
                   [](char* d, size_t n) { return NarrowExact(d, n, L"a\u0080"); }, false, ""}));

TEST(NarrowExact, TheCodePageIsTheOneTheCasesAssume) { EXPECT_EQ(1252u, GetACP()); }

// ---------------------------------------------------------------- message filling

struct FillCase {
    const char* what;
    const wchar_t* message;
    const wchar_t* arg;
    size_t cap;
    bool argCut;
    const wchar_t* text;
};

std::ostream& operator<<(std::ostream& out, const FillCase& c) { return out << c.what; }

class Fill : public testing::TestWithParam<FillCase> {};

TEST_P(Fill, PutsTheArgumentInPlaceOfTheOnePlaceholder) {
    wchar_t buffer[300];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    FillMessage(buffer, GetParam().cap, GetParam().message, GetParam().arg, GetParam().argCut);
    EXPECT_EQ(std::wstring(GetParam().text), buffer) << bench::Utf8(buffer);
    EXPECT_TRUE(std::all_of(buffer + GetParam().cap, std::end(buffer), [](wchar_t c) { return c == L'#'; }));
}

INSTANTIATE_TEST_SUITE_P(
    Common, Fill,
    testing::Values(
        FillCase{"plain", L"Invalid switch - %s", L"/X", 260, false, L"Invalid switch - /X"},
        FillCase{"a blank after the placeholder stays", L"\uc798\ubabb\ub41c \uc2a4\uc704\uce58 - %s ", L"/X",
                 260, false, L"\uc798\ubabb\ub41c \uc2a4\uc704\uce58 - /X "},
        FillCase{"other directives are text", L"100% - %s %d %08x %%", L"/X", 260, false,
                 L"100% - /X %d %08x %%"},
        FillCase{"the argument is text", L"Too many parameters - %s", L"/%s %08x %n 100%", 260, false,
                 L"Too many parameters - /%s %08x %n 100%"},
        FillCase{"no placeholder", L"No ISS file found.", L"/S", 260, false, L"No ISS file found."},
        FillCase{"a message that is only the placeholder", L"%s", L"No ISS file found.", 260, false,
                 L"No ISS file found."},
        FillCase{"the empty message", L"", L"/X", 260, false, L""},
        FillCase{"exactly fits", L"ab %s cd", L"0123456789", 17, false, L"ab 0123456789 cd"},
        FillCase{"one short: cut and marked", L"ab %s cd", L"0123456789", 16, false, L"ab 012345... cd"},
        FillCase{"cut before it got here", L"ab %s cd", L"/X", 260, true, L"ab /X... cd"}));

}  // namespace
