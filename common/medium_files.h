// The medium's files and folders: their names, spelled here once, the one
// composer of their paths, and the tests of them. The launcher, the helper
// and the medium checker all take them from here. The names are fixed by
// media already in use (README, "Names fixed by outside contracts").
#pragma once

#include "bounded_text.h"

#include <stddef.h>

// Text buffers of paths, messages and command lines count 260 characters,
// terminator included; a switch text 16.
const size_t kPathCapacity = 260;
const size_t kSwitchCapacity = 16;

// In the setup folder.
extern const wchar_t kLauncherExeName[];    // "UpgradeMOXI.exe"
extern const wchar_t kDeployExeName[];      // "UpgradeDeploy.exe", the deployment runner beside the launcher
extern const wchar_t kSetupExeName[];       // "Setup.exe"
extern const wchar_t kResponseFileName[];   // "Setup.iss"
extern const wchar_t kUpgradeFolderName[];  // "Upgrade"
// In the upgrade folder.
extern const wchar_t kSettingsFileName[];    // "UpgradeMOXI.ini"
extern const wchar_t kBatchFileName[];       // "UpgradeMOXI.bat"
extern const wchar_t kRemovalLibraryName[];  // "Purgekit.dll"
extern const wchar_t kHelperExeName[];       // "UpgradeAide.exe", where the sample batch file runs it
// The delete lists, in the upgrade folder.
extern const wchar_t kToolcaseList[];  // "ZRL-DeleteFile.txt"
extern const wchar_t kCommonList[];    // "none-Exception File.txt"
extern const wchar_t kFamilyBList[];   // "3317-DeleteFile.txt"
extern const wchar_t kFamilyAList[];   // "5802-DeleteFile.txt"

// <setup folder>\<name>, or <setup folder>\Upgrade\<name> when `inUpgrade`,
// joined literally: a drive root's folder "D:\" gives "D:\\Setup.exe".
// False (and the empty text) when it does not fit.
[[nodiscard]] bool ComposeMediumPath(WideBuffer dst, const wchar_t* setupFolder, const wchar_t* name, bool inUpgrade);

// The extended-length form \\?\<folder>\<rest>. The system takes such a
// path literally, so it gets what it needs to be right: one separator
// after a folder that already ends in one (a drive root), the UNC form for
// a network folder, and no second prefix.
[[nodiscard]] bool ComposeExtendedPath(WideBuffer dst, const wchar_t* folder, const wchar_t* rest);

// The same for <setup folder>\Upgrade\<name>.
[[nodiscard]] bool ComposeExtendedUpgradePath(WideBuffer dst, const wchar_t* setupFolder, const wchar_t* name);

// A path that names its drive or share: "X:\..." or "\\...". Anything else
// is resolved against a current folder.
bool IsFullyQualifiedPath(const wchar_t* path);

// False for a setup folder holding "%": the shell and the command
// interpreter expand %NAME% in the paths they are given, and would start a
// program of another folder than the one checked.
bool IsUsableSetupFolder(const wchar_t* setupFolder);

// Something exists at `path`, a file or a folder (PathFileExistsW).
bool PathExists(const wchar_t* path);

// Something exists at `path` and it is no folder: a folder named like a
// program would be opened by the shell, or registered, in its place, so it
// counts as missing.
bool ProgramFileExists(const wchar_t* path);
