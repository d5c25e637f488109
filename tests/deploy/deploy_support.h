// What the deployment runner's whole-program tests share: a PC with the
// product at some version, a medium with the runner beside the launcher,
// the runner started as a deployment tool starts a command, and what it
// leaves behind (its record, its log, its kept copy).
#pragma once

#include "../helper/setup_copy_places.h"
#include "../upgrade_path/path_support.h"
#include "bench.h"
#include "medium.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace deploy_tests {

const wchar_t kRecordKey[] = L"SOFTWARE\\KORVELL\\UpgradeDeploy";
const wchar_t kRunOnceKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const wchar_t kSetupCopyKey[] = L"SOFTWARE\\KORVELL\\UpgradeAide";
const wchar_t kUninstallPrefix[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\InstallShield_";

// <SystemRoot>\Logs\KORVELL, and the log and the kept runner in it.
std::wstring StateFolder();
std::wstring LogFile();
std::wstring KeptRunner();

// <Program Files>\KORVELL and its package folder.
std::wstring MakerFolder();
std::wstring PackageFolder();

// A PC for one test: the family B device key, the product (the sample
// GUID) at `installed` (none when empty) with its package folder; and
// everything a run may leave put back as it was when the object goes (the
// runner's record and state folder, the helper's copies and record, the
// RunOnce value, the product's record and folders).
class Pc {
public:
    explicit Pc(const std::wstring& installed);
    ~Pc();
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    const std::wstring& guid() const { return guid_; }
    std::wstring UninstallKey() const { return kUninstallPrefix + guid_; }
    // DisplayVersion as the product's installer left it; empty when none.
    std::wstring Installed() const;

private:
    std::wstring guid_;
    upgrade_path::SetupCopyGuard copies_;
    bench::ValueGuard runOnce_;
    std::unique_ptr<bench::ScopedKey> device_, product_;
    std::unique_ptr<bench::ScopedFolder> maker_;
};

// The sample medium (launcher, sample installer, helper, reference library,
// the sample's lists) with the runner beside the launcher.
void AddDeployMedium(bench::Medium& medium);

// The runner at `runner` with `args`, started as a deployment tool starts a
// command: detached (no console), no standard input, in the system folder;
// its standard output captured.
bench::RunResult RunAsDeploymentTool(const std::wstring& runner, const std::wstring& args,
                                     const bench::RunOptions& extra = bench::RunOptions());

// The runner's record as it is now (HKLM, the 32-bit view): a value's
// text (REG_SZ), number (REG_DWORD) or lines (REG_MULTI_SZ); an absent
// value reads as empty, 0xFFFFFFFF and none.
bool RecordPresent();
std::wstring RecordText(const wchar_t* name);
DWORD RecordNumber(const wchar_t* name);
std::vector<std::wstring> RecordLines(const wchar_t* name);

// The RunOnce value SetupMOXI as a text; empty when there is none.
std::wstring RegisteredCommand();

// The log's lines (UTF-8, CR LF), its byte order mark left out.
std::vector<std::string> LogLines();

// The names of running processes of the machine that are one of `names`.
std::vector<std::wstring> RunningOf(const std::vector<std::wstring>& names);

}  // namespace deploy_tests
