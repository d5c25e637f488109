// --detect as a detection rule runs it: exit 0 with one line on standard
// output when the product is at the version asked for or newer and nothing
// waits for the next logon; exit 1 with nothing on standard output in
// every other state. It writes nothing.
#include "deploy_support.h"

#include <gtest/gtest.h>

namespace deploy_tests {
namespace {

struct DetectCase {
    const char* name;
    const wchar_t* installed;  // empty: not installed
    const wchar_t* args;
    bool pending;  // a RunOnce value SetupMOXI waits
    DWORD exitCode;
    const char* line;  // standard output
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

const DetectCase kCases[] = {
    {"UpToDate", L"1.0.13", L"--detect", false, 0,
     "KORVELL Tessaline 1.0.13 is installed (1.0.13 or newer asked for); nothing is pending\r\n"},
    {"Newer", L"1.0.14", L"--detect 1.0.13", false, 0,
     "KORVELL Tessaline 1.0.14 is installed (1.0.13 or newer asked for); nothing is pending\r\n"},
    {"Older", L"1.0.11", L"--detect", false, 1, ""},
    {"OlderThanTheVersionAskedFor", L"1.0.13", L"--detect 1.0.14", false, 1, ""},
    {"Pending", L"1.0.13", L"--detect", true, 1, ""},
    {"NotInstalled", L"", L"--detect", false, 1, ""},
};

class Detect : public testing::TestWithParam<DetectCase> {};

TEST_P(Detect, AnswersTheDetectionRule) {
    const DetectCase& c = GetParam();
    Pc pc(c.installed);
    {
        // What a deployment of the 1.0.13 medium recorded.
        bench::ScopedKey record(HKEY_LOCAL_MACHINE, kRecordKey);
        record.SetString(L"ProductGuid", pc.guid());
        record.SetString(L"MediumVersion", L"1.0.13");
        bench::ScopedKey runOnce(HKEY_LOCAL_MACHINE, kRunOnceKey);
        if (c.pending) runOnce.SetString(L"SetupMOXI", L"\"C:\\x\\Setup.exe\" /s");

        bench::RunResult run = RunAsDeploymentTool(bench::DeployExe(), c.args);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(c.exitCode, run.exitCode);
        EXPECT_EQ(std::string(c.line), run.stdoutBytes);
        EXPECT_EQ(L"", RecordText(L"Outcome")) << "a detection wrote the record";
        EXPECT_FALSE(bench::PathExists(StateFolder())) << "a detection made the state folder";
    }
}

INSTANTIATE_TEST_SUITE_P(States, Detect, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DetectCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

TEST(DetectWithoutARecord, IsNotDetected) {
    Pc pc(L"1.0.13");
    bench::RunResult run = RunAsDeploymentTool(bench::DeployExe(), L"--detect 1.0.13");
    EXPECT_EQ(1u, run.exitCode);
    EXPECT_EQ("", run.stdoutBytes);
}

}  // namespace
}  // namespace deploy_tests
