// DLLs planted beside the runner on the medium, under the names of system
// DLLs: the runner (started as SYSTEM by a deployment tool) loads none of
// them, with Wine's default load order and with the native-first order that
// stands for Windows' own search, as shipped and as the test build that
// takes the road of Windows 7 without SetDefaultDllDirectories, and still
// does its job.
#include "deploy_support.h"

#include <gtest/gtest.h>

#include <tuple>

namespace deploy_tests {
namespace {

enum class Build { kShipped, kFallback };

struct Road {
    const char* name;
    const wchar_t* args;
    DWORD exitCode;
};

void PrintTo(const Road& r, std::ostream* os) { *os << r.name; }

const Road kRoads[] = {
    {"NothingToDo", L"", 0},
    {"Detect", L"--detect", 0},
};

class PlantedBesideTheRunner : public testing::TestWithParam<std::tuple<Road, bool, Build>> {};

TEST_P(PlantedBesideTheRunner, AreNeverLoaded) {
    const Road& road = std::get<0>(GetParam());
    Pc pc(L"1.0.13");
    bench::ScopedKey record(HKEY_LOCAL_MACHINE, kRecordKey);
    record.SetString(L"ProductGuid", pc.guid());
    record.SetString(L"MediumVersion", L"1.0.13");
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    AddDeployMedium(medium);
    if (std::get<2>(GetParam()) == Build::kFallback)
        bench::CopyFileTo(bench::WindowsPath(DEPLOY_FALLBACK_EXE), medium.Path(L"UpgradeDeploy.exe"));
    bench::PlantDlls(medium.root());

    bench::RunOptions options;
    if (std::get<1>(GetParam())) options.environment = {bench::NativeFirstOverrides()};
    bench::RunResult run = RunAsDeploymentTool(medium.Path(L"UpgradeDeploy.exe"), road.args, options);

    std::string loaded;
    for (const std::wstring& name : bench::LoadedPlantedDlls(medium.root())) loaded += " " + bench::Utf8(name);
    EXPECT_EQ("", loaded) << "planted DLLs loaded by the runner";
    EXPECT_EQ(road.exitCode, run.exitCode) << run.stdoutBytes;
}

std::string CaseName(const testing::TestParamInfo<std::tuple<Road, bool, Build>>& testInfo) {
    return std::string(std::get<0>(testInfo.param).name) +
           (std::get<1>(testInfo.param) ? "NativeFirst" : "DefaultOrder");
}

INSTANTIATE_TEST_SUITE_P(Roads, PlantedBesideTheRunner,
                         testing::Combine(testing::ValuesIn(kRoads), testing::Bool(), testing::Values(Build::kShipped)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(FallbackRoads, PlantedBesideTheRunner,
                         testing::Combine(testing::ValuesIn(kRoads), testing::Bool(),
                                          testing::Values(Build::kFallback)),
                         CaseName);

}  // namespace
}  // namespace deploy_tests
