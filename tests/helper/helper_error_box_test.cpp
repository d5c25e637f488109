// The helper's error box: a fixed caption in every language, no trace.
#include "bench.h"
#include "debug_trace.h"
#include "error_box.h"
#include "helper.h"

#include <gtest/gtest.h>

namespace {

void ExpectHelperBox(const bench::Box& box, const std::wstring& text) {
    EXPECT_EQ(L"KORVELL Tessaline", box.caption);
    EXPECT_EQ(text, box.text);
    EXPECT_TRUE(box.ok);
    EXPECT_FALSE(box.yes || box.no || box.cancel);
    EXPECT_EQ(IDOK, box.defaultButton);
    EXPECT_EQ(bench::Icon::Error, box.icon);
    EXPECT_TRUE(box.expected);
}

// Standard output into a file, and debug mode on, while the object lives.
class DebugToFile {
public:
    explicit DebugToFile(const std::wstring& path) : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
        file_ =
            CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        SetStdHandle(STD_OUTPUT_HANDLE, file_);
        gbDebug = 1;
    }
    ~DebugToFile() {
        gbDebug = 0;
        SetStdHandle(STD_OUTPUT_HANDLE, saved_);
        CloseHandle(file_);
    }

private:
    HANDLE saved_;
    HANDLE file_;
};

TEST(HelperErrorBox, ShowsTheErrorTextUnderTheFixedTitleAndTracesNothing) {
    const std::wstring outPath = bench::ScratchFolder() + L"\\stdout";
    std::vector<bench::Box> boxes;
    {
        DebugToFile debug(outPath);
        // The trace itself works here, so that its silence below means something.
        ASSERT_EQ(3, HelperTrace(L"on\n"));
        bench::InProcessBoxes robot;
        helper::ErrCodeBox(kErrRemovalLibraryNotLoaded);
        boxes = robot.Finish();
    }
    ASSERT_EQ(1u, boxes.size());
    ExpectHelperBox(boxes[0], L"Upgrade error. [0x80820334]");
    EXPECT_EQ("on\r\n", bench::ReadFileBytes(outPath));
}

class HelperErrorBoxLanguage : public testing::TestWithParam<const char*> {};

TEST_P(HelperErrorBoxLanguage, KeepsTheFixedTitle) {
    // No argument at all: the entry's own error box.
    bench::RunOptions options;
    options.lang = GetParam();
    options.answers = {bench::Answer::Ok};
    bench::RunResult run = bench::Run(L"\"" + bench::HelperExe() + L"\"", options);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(0xFFFFFFFFu, run.exitCode);
    ASSERT_EQ(1u, run.boxes.size());
    ExpectHelperBox(run.boxes[0], L"Upgrade error. [0x80800204]");
}

INSTANTIATE_TEST_SUITE_P(Helper, HelperErrorBoxLanguage, testing::Values("ko_KR.UTF-8", "ja_JP.UTF-8"));

}  // namespace
