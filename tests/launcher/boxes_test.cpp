// The launcher's boxes as the user sees them: error boxes and message
// boxes alike, also from a launcher whose string table has no caption.
#include "bench.h"
#include "error_box.h"
#include "launcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using bench::Answer;
using bench::Box;
using bench::Icon;

std::wstring ExpectedErrorText(ErrorCode code) {
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%08x", code);
    return L"Upgrade error. [0x" + std::wstring(digits, digits + 8) + L"]";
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
            launcher::ErrCodeBox(code);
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
