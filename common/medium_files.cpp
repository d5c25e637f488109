#include "medium_files.h"

#include "bounded_text.h"
#include "system_dlls.h"

const wchar_t kLauncherExeName[] = L"UpgradeMOXI.exe";
const wchar_t kDeployExeName[] = L"UpgradeDeploy.exe";
const wchar_t kSetupExeName[] = L"Setup.exe";
const wchar_t kResponseFileName[] = L"Setup.iss";
const wchar_t kUpgradeFolderName[] = L"Upgrade";
const wchar_t kSettingsFileName[] = L"UpgradeMOXI.ini";
const wchar_t kBatchFileName[] = L"UpgradeMOXI.bat";
const wchar_t kRemovalLibraryName[] = L"Purgekit.dll";
const wchar_t kHelperExeName[] = L"UpgradeAide.exe";
const wchar_t kToolcaseList[] = L"ZRL-DeleteFile.txt";
const wchar_t kCommonList[] = L"none-Exception File.txt";
const wchar_t kFamilyBList[] = L"3317-DeleteFile.txt";
const wchar_t kFamilyAList[] = L"5802-DeleteFile.txt";

bool ComposeMediumPath(WideBuffer dst, const wchar_t* setupFolder, const wchar_t* name, bool inUpgrade) {
    if (inUpgrade) return FormatW(dst, L"%s\\%s\\%s", setupFolder, kUpgradeFolderName, name);
    return FormatW(dst, L"%s\\%s", setupFolder, name);
}

bool ComposeExtendedPath(WideBuffer dst, const wchar_t* folder, const wchar_t* rest) {
    size_t n = TextLength(folder);
    const wchar_t* separator = (n > 0 && folder[n - 1] == L'\\') ? L"" : L"\\";
    if (folder[0] == L'\\' && folder[1] == L'\\') {
        if ((folder[2] == L'?' || folder[2] == L'.') && folder[3] == L'\\')
            return FormatW(dst, L"%s%s%s", folder, separator, rest);
        return FormatW(dst, L"\\\\?\\UNC\\%s%s%s", folder + 2, separator, rest);
    }
    return FormatW(dst, L"\\\\?\\%s%s%s", folder, separator, rest);
}

bool ComposeExtendedUpgradePath(WideBuffer dst, const wchar_t* setupFolder, const wchar_t* name) {
    wchar_t rest[kPathCapacity];
    if (!FormatW(rest, L"%s\\%s", kUpgradeFolderName, name)) {
        if (dst.capacity() > 0) dst.data()[0] = 0;
        return false;
    }
    return ComposeExtendedPath(dst, setupFolder, rest);
}

bool IsFullyQualifiedPath(const wchar_t* path) {
    const bool drive = ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                       path[1] == L':' && path[2] == L'\\';
    return drive || (path[0] == L'\\' && path[1] == L'\\');
}

bool IsUsableSetupFolder(const wchar_t* setupFolder) {
    for (; *setupFolder; ++setupFolder)
        if (*setupFolder == L'%') return false;
    return true;
}

bool PathExists(const wchar_t* path) { return sys::PathFileExistsW(path) != FALSE; }

bool ProgramFileExists(const wchar_t* path) {
    if (!PathExists(path)) return false;
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
