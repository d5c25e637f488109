// The helper's reading of its command line, in process: crafted lines, and
// a bounded random run against the platform's own splitting wherever the two
// rules are meant to agree (no quote after a backslash, no doubled quote).
#include "bench.h"
#include "helper.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <random>
#include <string>

namespace helper_tests {
namespace {

struct SplitCase {
    const char* name;
    const wchar_t* line;
    unsigned count;
    const wchar_t* folder;
    const wchar_t* switchText;
};

const SplitCase kSplitCases[] = {
    // As the launcher composes a drive root and a batch file hands %1 on.
    {"DriveRootQuoted", L"h.exe \"M:\\\" /S", 2, L"M:\\", L"/S"},
    // As a batch file written for the platform's rule hands it on.
    {"DriveRootDoubledBackslash", L"h.exe \"M:\\\\\" /S", 2, L"M:\\", L"/S"},
    {"DriveRootWithDot", L"h.exe \"M:\\.\" /SD", 2, L"M:\\.", L"/SD"},
    {"DriveRootUnquoted", L"h.exe M:\\ /D", 2, L"M:\\", L"/D"},
    {"ThreeBackslashesBeforeAQuote", L"h.exe \"M:\\\\\\\" /S", 2, L"M:\\\\", L"/S"},
    {"QuotedProgramWithBlanks", L"\"C:\\my tools\\h.exe\" \"C:\\a b\" /S", 2, L"C:\\a b", L"/S"},
    {"QuotesInsideAWord", L"h.exe C:\\a\" b\"\\c", 1, L"C:\\a b\\c", L""},
    {"BackslashesElsewhereStand", L"h.exe \\\\server\\share\\m", 1, L"\\\\server\\share\\m", L""},
    {"TabsAndBlanks", L"h.exe\t \"C:\\m\"\t/S  ", 2, L"C:\\m", L"/S"},
    {"EmptyQuotesAreArguments", L"h.exe \"\" \"\"", 2, L"", L""},
    {"ThreeArguments", L"h.exe a b c", 3, L"a", L"b"},
    {"NothingAfterTheProgram", L"h.exe  \t ", 0, L"", L""},
    {"QuotedProgramAlone", L"\"C:\\a b\\h.exe\"", 0, L"", L""},
};

class HelperCommandLine : public ::testing::TestWithParam<SplitCase> {};

TEST_P(HelperCommandLine, SplitsLikeThePlatformButNeverKeepsAQuote) {
    const SplitCase& c = GetParam();
    SplitArguments split;
    SplitHelperCommandLine(c.line, &split);
    EXPECT_EQ(c.count, split.count);
    EXPECT_STREQ(c.folder, split.folder);
    EXPECT_STREQ(c.switchText, split.switchText);
}

INSTANTIATE_TEST_SUITE_P(Table, HelperCommandLine, ::testing::ValuesIn(kSplitCases),
                         [](const ::testing::TestParamInfo<SplitCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

// Where neither a backslash nor a quote comes before a quote, the platform's
// reading is the helper's; anywhere, no argument keeps a quote and one that
// does not fit is taken as none.
TEST(HelperCommandLineFuzz, AgreesWithThePlatformWhereTheRulesMeet) {
    // The last one is longer than the folder's buffer.
    const std::wstring pieces[] = {
        L"a", L"C:", L"\\", L"\\\\", L"\"", L" ", L"\t", L"x y", L"/S", L".", std::wstring(300, L'p')};
    std::mt19937 random(20);
    unsigned compared = 0, apart = 0;
    for (unsigned round = 0; round < 4000; ++round) {
        std::wstring line = L"h.exe ";
        const unsigned count = std::uniform_int_distribution<unsigned>(0, 10)(random);
        for (unsigned i = 0; i < count; ++i) {
            const unsigned pick = std::uniform_int_distribution<unsigned>(0, 10)(random);
            line += pieces[pick];
        }
        SCOPED_TRACE(bench::Utf8(line));
        SplitArguments split;
        SplitHelperCommandLine(line.c_str(), &split);
        EXPECT_LE(split.count, 3u);
        EXPECT_EQ(std::wstring::npos, std::wstring(split.folder).find(L'"'));
        EXPECT_EQ(std::wstring::npos, std::wstring(split.switchText).find(L'"'));
        if (line.find(L"\\\"") != std::wstring::npos || line.find(L"\"\"") != std::wstring::npos) {
            ++apart;
            continue;
        }

        int argc = 0;
        LPWSTR* argv = CommandLineToArgvW(line.c_str(), &argc);
        ASSERT_NE(nullptr, argv);
        const unsigned platformCount = argc - 1 < 3 ? static_cast<unsigned>(argc - 1) : 3u;
        EXPECT_EQ(platformCount, split.count);
        if (argc > 1) {
            const std::wstring folder = argv[1];
            EXPECT_EQ(folder.size() < kPathCapacity ? folder : std::wstring(), std::wstring(split.folder));
            EXPECT_EQ(folder.size() < kPathCapacity, split.folderFits);
        }
        if (argc > 2) {
            const std::wstring switchText = argv[2];
            EXPECT_EQ(switchText.size() < kSwitchCapacity ? switchText : std::wstring(),
                      std::wstring(split.switchText));
        }
        LocalFree(argv);
        ++compared;
    }
    // Both kinds of line came up.
    EXPECT_GT(compared, 0u);
    EXPECT_GT(apart, 0u);
}

}  // namespace
}  // namespace helper_tests
