#include "launcher.h"

#include "bounded_text.h"
#include "debug_trace.h"
#include "error_box.h"
#include "machine_probes.h"
#include "message_text.h"
#include "program_file.h"
#include "system_dlls.h"

// The extended-length form of <folder>\<rest>. The system takes such a path
// literally, so it gets what it needs to be right: one separator after a
// folder that already ends in one (a drive root), the UNC form for a network
// folder, and no second prefix.
bool ComposeExtendedPath(wchar_t* dst, size_t cap, const wchar_t* folder, const wchar_t* rest) {
    size_t n = TextLength(folder);
    const wchar_t* separator = (n > 0 && folder[n - 1] == L'\\') ? L"" : L"\\";
    if (folder[0] == L'\\' && folder[1] == L'\\') {
        if ((folder[2] == L'?' || folder[2] == L'.') && folder[3] == L'\\')
            return FormatW(dst, cap, L"%s%s%s", folder, separator, rest);
        return FormatW(dst, cap, L"\\\\?\\UNC\\%s%s%s", folder + 2, separator, rest);
    }
    return FormatW(dst, cap, L"\\\\?\\%s%s%s", folder, separator, rest);
}

int CopyUnInstDll(const wchar_t* installed, const wchar_t* setupFolder) {
    if (!TextEquals(installed, L"1.0.11") && !TextEquals(installed, L"1.0.12")) return 1;
    int family = kFamilyB;
    GetODMorOEM(&family);
    if (family == kFamilyA) return 1;

    wchar_t source[kPathCapacity] = {};
    if (!ComposeExtendedPath(source, kPathCapacity, setupFolder, L"Upgrade\\Purgekit.dll")) {
        ErrCodeBox(kErrStageLibraryMissing);
        return 0;
    }
    DebugLog(L"UnInstall dll[%s]\n", source);
    if (!sys::PathFileExistsW(source)) {
        ErrCodeBox(kErrStageLibraryMissing);
        return 0;
    }
    wchar_t packageFolder[kPathCapacity] = {};
    if (!GetTargetPathW(kPackageFolderName, packageFolder, kPathCapacity)) {
        // The trace shows where the folder was looked for.
        wchar_t where[kPathCapacity] = {};
        ComposeMakerPath(kPackageFolderName, where, kPathCapacity);
        DebugLog(L"MOXI Folder[%s]\n", where);
        ErrCodeBox(kErrPackageFolderMissing);
        return 0;
    }
    wchar_t destination[kPathCapacity] = {};
    if (!ComposeExtendedPath(destination, kPathCapacity, packageFolder, L"Purgekit.dll")) {
        ErrCodeBox(kErrStageCopyFailed);
        return 0;
    }
    DebugLog(L"Copy Target[%s]\n", destination);
    if (!CopyFileW(source, destination, FALSE)) {
        ErrCodeBox(kErrStageCopyFailed);
        return 0;
    }
    return 1;
}

int ExecUpgradeBatch(const wchar_t* setupFolder, const wchar_t* productGuid, int silent) {
    wchar_t batch[kPathCapacity] = {};
    if (!FormatW(batch, kPathCapacity, L"%s\\%s\\UpgradeMOXI.bat", setupFolder, L"Upgrade") ||
        !ProgramFileExists(batch)) {
        ErrCodeBox(kErrBatchMissing);
        return 0;
    }
    wchar_t suffix[kSwitchCapacity] = {};
    if (silent || gbDebug) {
        CopyText(suffix, kSwitchCapacity, L" /");
        if (silent) AppendText(suffix, kSwitchCapacity, L"S");
        if (gbDebug) AppendText(suffix, kSwitchCapacity, L"D");
    }
    const int show = gbDebug ? SW_SHOWNORMAL : SW_MINIMIZE;
    wchar_t params[kBatchParamsCapacity];
    // Always fits: a folder of 259, a GUID of 63 and a suffix of 4 characters.
    FormatW(params, kBatchParamsCapacity, L"\"%s\" %s%s", setupFolder, productGuid, suffix);
    DebugLog(L"Batch Command[\"%s\" %s]\n", batch, params);
    HINSTANCE started = sys::ShellExecuteW(NULL, L"open", batch, params, NULL, show);
    if (reinterpret_cast<UINT_PTR>(started) <= 32) {
        ErrCodeBox(kErrBatchNotStarted);
        return 0;
    }
    return 1;
}

int UpgradeBranch(const wchar_t* setupFolder, const wchar_t* productGuid,
                  const wchar_t* installed, int silent) {
    if (!silent) {
        MessageText text, caption;
        LoadMessage(kMsgConfirmReboot, &text);
        LoadMessage(kMsgProductTitle, &caption);
        if (sys::MessageBoxW(NULL, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2) == IDNO)
            return 0;
    }
    if (!CopyUnInstDll(installed, setupFolder)) return 0;
    return ExecUpgradeBatch(setupFolder, productGuid, silent);
}
