// The checker's verdict on delete lists: the sample medium with one crafted
// Upgrade\ZRL-DeleteFile.txt per case, and the report lines it must give.
// The checker judges each line with the reference removal library's own
// rule, so these are the library's refusals, told to the author before the
// medium ships.
#include "bench.h"
#include "medium.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char kList[] = "Upgrade\\ZRL-DeleteFile.txt";
const char kUtf8Mark[] = "\xEF\xBB\xBF";

std::string Utf16(const std::wstring& text, bool bigEndian) {
    std::string bytes;
    for (wchar_t c : text) {
        char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// "<severity> <finding>: Upgrade\ZRL-DeleteFile.txt line <n>: "<name>" is
// not a plain file name (<why>): ..."
std::string Refused(int line, const std::string& shown, const char* why) {
    return std::string("\nerror   delete-list-names: ") + kList + " line " + std::to_string(line) + ": \"" + shown +
           "\" is not a plain file name (" + why + "): the reference removal library refuses it, and the file stays\n";
}

std::string WholeRefused(const char* why) {
    return std::string("\nerror   delete-list-refused: ") + kList + ": " + why +
           ": the reference removal library refuses the whole list and removes nothing with it";
}

std::string ReadAs(const char* names, const char* encoding) {
    return std::string("\nok      delete-list: ") + kList + ": " + names + ", read as " + encoding + "\n";
}

struct ListCase {
    const char* label;
    std::string list;
    std::vector<std::string> lines;  // in the report, UTF-8
    bool namesFound;                 // whether any delete-list-names finding is expected
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.label; }

std::vector<std::string> ManyDevices() {
    std::vector<std::string> lines;
    for (int line = 1; line <= 20; ++line) lines.push_back(Refused(line, "CON", "a device name"));
    lines.push_back(std::string("\nerror   delete-list-names: ") + kList +
                    ": 5 more names the reference removal library refuses, from line 21 on\n");
    return lines;
}

const std::vector<ListCase>& Cases() {
    static const std::vector<ListCase> cases = {
        {"SoundList",
         "; old tools\r\nZRLTool.exe\r\n\r\nZRLHook.dll",
         {ReadAs("2 names", "this PC's ANSI code page")},
         false},
        {"DeviceName", "ZRLTool.exe\r\nCON\r\n", {Refused(2, "CON", "a device name")}, true},
        {"DeviceWithExtension", "COM1.dll\r\n", {Refused(1, "COM1.dll", "a device name")}, true},
        {"DeviceWithSuperscript",
         "ZRLTool.exe\r\n; ports\r\nlpt\xB3.txt\r\n",
         {Refused(3, "lpt\xC2\xB3.txt", "a device name")},
         true},
        {"TrailingDot", "ZRLTool.exe.\r\n", {Refused(1, "ZRLTool.exe.", "ends in a dot or a blank")}, true},
        {"ControlCharacter", "ZRL\x1bTool.exe\r\n", {Refused(1, "ZRL?Tool.exe", "holds a control character")}, true},
        {"Separator", "bin\\ZRLTool.exe\r\n", {Refused(1, "bin\\ZRLTool.exe", "holds a path separator")}, true},
        {"ParentStep", "..\\Glidepane\\Glide.exe\r\n", {Refused(1, "..\\Glidepane\\Glide.exe", "holds \"..\"")}, true},
        {"Wildcard", "*.dll\r\n", {Refused(1, "*.dll", "holds a wildcard")}, true},
        {"Stream",
         "ZRLTool.exe:data\r\n",
         {Refused(1, "ZRLTool.exe:data", "holds a colon (a drive or a stream)")},
         true},
        {"Line100000Characters",
         "ZRLTool.exe\r\n" + std::string(100000, 'n') + "\r\n",
         {std::string("\nerror   delete-list-names: ") + kList + " line 2: \"" + std::string(60, 'n') +
          "...\" (100000 characters) is not a plain file name (longer than 255 characters)"},
         true},
        {"NulInAUtf8Line",
         kUtf8Mark + std::string("Z\0RLTool.exe\r\n", 14),
         {Refused(1, "Z?RLTool.exe", "holds a NUL")},
         true},
        {"NulInAUtf16Line",
         "\xFF\xFE" + Utf16(std::wstring(L"Z\0RLTool.exe", 12), false),
         {Refused(1, "Z?RLTool.exe", "holds a NUL")},
         true},
        {"BeyondSixtyFourKiB",
         "ZRLTool.exe\r\n;" + std::string(70000, 'x') + "\r\nNUL.txt\r\n",
         {Refused(3, "NUL.txt", "a device name")},
         true},
        {"TwentyFiveRefused",
         [] {
             std::string list;
             for (int i = 0; i < 25; ++i) list += "CON\r\n";
             return list;
         }(),
         ManyDevices(), true},
        // Only names in the ANSI code page depend on the PC.
        {"NonAsciiInAnsi",
         "ZRLTool.exe\r\nZRLTool-\xE9.exe\r\n",
         {std::string("\nerror   delete-list-names: ") + kList +
          " line 2: names outside ASCII, which PCs of other code pages read as other names"},
         true},
        {"NonAsciiInUtf8", kUtf8Mark + std::string("ZRLTool-\xC3\xA9.exe\r\n"), {ReadAs("1 name", "UTF-8")}, false},
        {"Utf16WithoutMark",
         Utf16(L"ZRLTool.exe\r\nZRLTool-\u00e9.exe\r\n", false),
         {ReadAs("2 names", "UTF-16LE without a byte order mark")},
         false},
        {"Utf16BigEndianWithMark", "\xFE\xFF" + Utf16(L"ZRLTool.exe\r\n", true), {ReadAs("1 name", "UTF-16BE")}, false},
        // Lists the library refuses whole.
        {"Utf16BigEndianWithoutMark",
         Utf16(L"ZRLTool.exe\r\n", true),
         {WholeRefused("holds NUL bytes but no byte order mark, and is no clean UTF-16LE")},
         false},
        {"Utf16OddLength",
         "\xFF\xFE" + Utf16(L"ZRLTool.exe", false) + "x",
         {WholeRefused("UTF-16 with an odd number of bytes")},
         false},
        {"OverOneMebibyte",
         "ZRLTool.exe\r\n;" + std::string((1 << 20) - 13, 'x'),
         {WholeRefused("larger than 1 MiB")},
         false},
    };
    return cases;
}

class DeleteListCheck : public testing::TestWithParam<ListCase> {};

TEST_P(DeleteListCheck, ReportsWhatTheLibraryRefuses) {
    const ListCase& c = GetParam();
    ASSERT_EQ(1252u, GetACP()) << "the bench runs in en_US";
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    medium.AddSampleMedium();
    medium.AddDeleteListText(L"ZRL-DeleteFile.txt", c.list);

    bench::RunOptions options;
    options.captureStdout = true;
    bench::RunResult run = bench::Run(L"\"" + bench::CheckerExe() + L"\" \"" + medium.root() + L"\"", options);
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    const std::string& report = run.stdoutBytes;

    // A name the library refuses stays on every PC, and a list refused whole
    // removes nothing: errors, although the helper itself does not fail.
    bool refused = false;
    for (const std::string& line : c.lines) refused = refused || line.compare(0, 6, "\nerror") == 0;
    EXPECT_EQ(refused ? 1u : 0u, run.exitCode) << report;
    for (const std::string& line : c.lines) EXPECT_NE(std::string::npos, report.find(line)) << line << "\n" << report;
    EXPECT_EQ(c.namesFound, report.find("delete-list-names:") != std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Lists, DeleteListCheck, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ListCase>& testInfo) {
                             return std::string(testInfo.param.label);
                         });

}  // namespace
