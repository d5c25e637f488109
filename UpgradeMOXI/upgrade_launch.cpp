#include "launcher.h"

#include "bounded_text.h"
#include "debug_trace.h"
#include "machine_probes.h"
#include "system_dlls.h"

namespace {

// The switch the batch file gets: a space and "/" with S and/or D.
const size_t kSuffixLength = 4;
static_assert(1 + (kPathCapacity - 1) + 2 + (kGuidCapacity - 1) + kSuffixLength < kBatchParamsCapacity,
              "the batch parameters of the longest folder and GUID must fit their buffer");

}  // namespace

Result CopyUnInstDll(const wchar_t* setupFolder) {
    wchar_t source[kPathCapacity] = {};
    if (!ComposeExtendedUpgradePath(source, setupFolder, kRemovalLibraryName)) return Fail(kErrStageLibraryMissing);
    DebugLog(L"UnInstall dll[%s]\n", source);
    if (!PathExists(source)) return Fail(kErrStageLibraryMissing, ERROR_FILE_NOT_FOUND);
    wchar_t packageFolder[kPathCapacity] = {};
    if (!GetTargetPathW(kPackageFolderName, packageFolder)) {
        // The trace shows where the folder was looked for.
        wchar_t where[kPathCapacity] = {};
        // A path that does not fit is traced as the empty text.
        static_cast<void>(ComposeMakerPath(kPackageFolderName, where));
        DebugLog(L"MOXI Folder[%s]\n", where);
        return Fail(kErrPackageFolderMissing, ERROR_PATH_NOT_FOUND);
    }
    wchar_t destination[kPathCapacity] = {};
    if (!ComposeExtendedPath(destination, packageFolder, kRemovalLibraryName)) return Fail(kErrStageCopyFailed);
    DebugLog(L"Copy Target[%s]\n", destination);
    if (!CopyFileW(source, destination, FALSE)) return FailWithLastError(kErrStageCopyFailed);
    // The copy takes the source's attributes: from a disc it is read-only,
    // and Windows would refuse to replace it when the upgrade is started
    // again. The file is the one just written.
    const DWORD attributes = GetFileAttributesW(destination);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(destination, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    return Done();
}

Result ExecUpgradeBatch(const wchar_t* setupFolder, const wchar_t* productGuid, int silent) {
    wchar_t batch[kPathCapacity] = {};
    if (!ComposeMediumPath(batch, setupFolder, kBatchFileName, true)) return Fail(kErrBatchMissing);
    if (!ProgramFileExists(batch)) return Fail(kErrBatchMissing, ERROR_FILE_NOT_FOUND);
    wchar_t suffix[kSwitchCapacity] = {};
    if (silent || gbDebug) {
        // " /SD" at most, which a switch text holds.
        static_cast<void>(CopyText(suffix, L" /"));
        if (silent) static_cast<void>(AppendText(suffix, L"S"));
        if (gbDebug) static_cast<void>(AppendText(suffix, L"D"));
    }
    const int show = gbDebug ? SW_SHOWNORMAL : SW_MINIMIZE;
    wchar_t params[kBatchParamsCapacity];
    // Always fits: see the static_assert on the batch parameters.
    static_cast<void>(FormatW(params, L"\"%s\" %s%s", setupFolder, productGuid, suffix));
    DebugLog(L"Batch Command[\"%s\" %s]\n", batch, params);
    HINSTANCE started = sys::ShellExecuteW(NULL, L"open", batch, params, NULL, show);
    const UINT_PTR answer = reinterpret_cast<UINT_PTR>(started);
    if (answer <= 32) return Fail(kErrBatchNotStarted, static_cast<DWORD>(answer));
    return Done();
}
