// Error texts of every code, and the launcher's boxes as the user sees them.
#include "bench.h"
#include "error_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using bench::Answer;
using bench::Box;
using bench::Icon;

// Every code the two programs report, as documented.
const ErrorCode kDocumentedCodes[] = {
    0x8042010d, 0x8042020d, 0x80440129, 0x80460120, 0x8047010b, 0x8047023d, 0x80470315, 0x8047043d,
    0x8047053d, 0x8047063d, 0x804c010b, 0x804c020c, 0x804c0311, 0x804d010b, 0x804d0233, 0x804e010b,
    0x804e0233, 0x80800101, 0x80800204, 0x80800303, 0x80800402, 0x8081010b, 0x80810221, 0x8081031f,
    0x8082010b, 0x8082020b, 0x80820334, 0x80820435, 0x80820535,
};

std::wstring ExpectedErrorText(ErrorCode code) {
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%08x", code);
    return L"Upgrade error. [0x" + std::wstring(digits, digits + 8) + L"]";
}

TEST(ErrorText, TheTableHoldsExactlyTheDocumentedCodes) {
    std::vector<ErrorCode> table(std::begin(kAllErrorCodes), std::end(kAllErrorCodes));
    std::vector<ErrorCode> documented(std::begin(kDocumentedCodes), std::end(kDocumentedCodes));
    std::sort(table.begin(), table.end());
    std::sort(documented.begin(), documented.end());
    EXPECT_EQ(documented, table);
}

TEST(ErrorText, EveryCodeShowsEightLowerCaseDigits) {
    for (ErrorCode code : kAllErrorCodes) {
        wchar_t text[kErrorTextCapacity];
        std::fill(std::begin(text), std::end(text), L'#');
        FormatErrorText(text, code);
        EXPECT_EQ(ExpectedErrorText(code), text) << std::hex << code;
    }
}

TEST(ErrorText, SpellsOutAKnownCodeExactly) {
    wchar_t text[kErrorTextCapacity];
    FormatErrorText(text, kErrInstallerMissing);
    EXPECT_STREQ(L"Upgrade error. [0x804e010b]", text);
    FormatErrorText(text, kErrVersionInfoSizeZero);
    EXPECT_STREQ(L"Upgrade error. [0x8047023d]", text);
}

// The look every box of the launcher shares.
void ExpectLauncherBox(const Box& box, const std::wstring& caption, const std::wstring& text) {
    EXPECT_EQ(caption, box.caption);
    EXPECT_EQ(text, box.text) << bench::Utf8(box.text);
    EXPECT_TRUE(box.ok);
    EXPECT_FALSE(box.yes);
    EXPECT_FALSE(box.no);
    EXPECT_FALSE(box.cancel);
    EXPECT_EQ(IDOK, box.defaultButton);
    EXPECT_EQ(Icon::Error, box.icon);
    EXPECT_TRUE(box.expected);
}

TEST(LauncherErrorBox, ShowsTheErrorTextUnderTheProductTitle) {
    for (ErrorCode code : {kErrOwnPathUnavailable, kErrBatchNotStarted}) {
        std::vector<Box> boxes;
        {
            bench::InProcessBoxes robot;
            ErrCodeBox(code);
            boxes = robot.Finish();
        }
        ASSERT_EQ(1u, boxes.size());
        ExpectLauncherBox(boxes[0], L"KORVELL Tessaline", ExpectedErrorText(code));
    }
}

TEST(LauncherMessageBox, LooksLikeAnErrorBoxAndShowsItsTextUnchanged) {
    const wchar_t kText[] = L"Invalid switch - /%s%08x 100%\n\nnext";
    std::vector<Box> boxes;
    {
        bench::InProcessBoxes robot;
        ErrMsgBox(kText);
        boxes = robot.Finish();
    }
    ASSERT_EQ(1u, boxes.size());
    ExpectLauncherBox(boxes[0], L"KORVELL Tessaline", kText);
}

// A launcher whose string table lacks message 103, built like the shipped one.
struct NoTitleCase {
    const wchar_t* arguments;
    const wchar_t* text;
};

class LauncherWithoutTitle : public testing::TestWithParam<NoTitleCase> {};

TEST_P(LauncherWithoutTitle, ShowsItsBoxesWithAnEmptyCaption) {
    std::wstring launcher = bench::ScratchFolder() + L"\\UpgradeMOXI.exe";
    bench::CopyFileTo(bench::WindowsPath(LAUNCHER_NO_TITLE_EXE), launcher);
    bench::RunOptions options;
    options.answers = {Answer::Ok};
    bench::RunResult run = bench::Run(L"\"" + launcher + L"\" " + GetParam().arguments, options);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(0u, run.exitCode);
    ASSERT_EQ(1u, run.boxes.size());
    ExpectLauncherBox(run.boxes[0], L"", GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Common, LauncherWithoutTitle,
                         testing::Values(NoTitleCase{L"/X", L"Invalid switch - /X"},
                                         NoTitleCase{L"/S", L"No ISS file found."}));

}  // namespace
