// The upgrade launcher's routines, in the order a run meets them.
#pragma once

#include <stddef.h>

const size_t kPathCapacity = 260;
const size_t kMessageCapacity = 260;
const size_t kGuidCapacity = 64;
const size_t kVersionCapacity = 32;
const size_t kSwitchCapacity = 16;
const size_t kBatchParamsCapacity = 520;

enum UpgradeDecision { kFreshInstall = 0, kUpgrade = 1, kNothing = 2, kDecisionFailed = -1 };

// command_line.cpp
const wchar_t* CutCommandLine(const wchar_t* processCommandLine);
int ParseCommandLine(const wchar_t* commandLine, int* silent);

// sz_trim.cpp
wchar_t* szTrim(wchar_t* text);

// setup_folder.cpp
int GetSetupFolder(wchar_t (&setupFolder)[kPathCapacity]);
int CheckIssFile(const wchar_t* setupFolder);

// product_guid.cpp
int GetProductGUID(const wchar_t* setupFolder, wchar_t (&productGuid)[kGuidCapacity]);
bool IsSafeProductGuid(const wchar_t* productGuid);

// installed_version.cpp, setup_version.cpp, upgrade_decision.cpp
int GetInstalledVersion(const wchar_t* productGuid, wchar_t (&installed)[kVersionCapacity]);
int GetSetupVersion(const wchar_t* setupFolder, wchar_t (&setupVersion)[kVersionCapacity]);
void NormaliseVersion(wchar_t* text, wchar_t (&version)[kVersionCapacity]);
int CheckUpgrade(const wchar_t* setupFolder, const wchar_t* productGuid,
                 wchar_t (&installed)[kVersionCapacity]);

// version_resource.cpp: whether the version resources of the file can be
// handed to the platform's version reader (it trusts their lengths).
bool VersionResourceIsSound(const wchar_t* path);

// compare_version.cpp
int CompareVersion(const wchar_t* installed, const wchar_t* setup);
int CompareFourthField(const wchar_t* installedField, const wchar_t* setupField);
int IsNumeric(const wchar_t* text);

// exec_setup.cpp
int ExecSetup(const wchar_t* setupFolder, int silent);

// upgrade_launch.cpp
int UpgradeBranch(const wchar_t* setupFolder, const wchar_t* productGuid,
                  const wchar_t* installed, int silent);
int CopyUnInstDll(const wchar_t* installed, const wchar_t* setupFolder);
int ExecUpgradeBatch(const wchar_t* setupFolder, const wchar_t* productGuid, int silent);
bool ComposeExtendedPath(wchar_t* dst, size_t cap, const wchar_t* folder, const wchar_t* rest);

// launcher_main.cpp
int LauncherMain(const wchar_t* commandLine);
