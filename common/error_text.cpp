#include "error_box.h"

#include "bounded_text.h"

const ErrorCode kAllErrorCodes[29] = {
    kErrOwnPathUnavailable, kErrOwnPathNoFileName, kErrProductGuidMissing,
    kErrDisplayVersionUnread, kErrSetupExeMissing, kErrVersionInfoSizeZero,
    kErrVersionInfoNoMemory, kErrNoProductVersion, kErrNoTranslationTable,
    kErrVersionInfoUnread, kErrStageLibraryMissing, kErrPackageFolderMissing,
    kErrStageCopyFailed, kErrBatchMissing, kErrBatchNotStarted,
    kErrInstallerMissing, kErrInstallerNotStarted, kErrTooManyArguments,
    kErrNoArgument, kErrSetupFolderMissing, kErrUnknownSwitch,
    kErrRegisterSetupMissing, kErrRunOnceNotWritten, kErrRunOnceKeyNotOpened,
    kErrDeleteListMissing, kErrRemovalLibraryMissing, kErrRemovalLibraryNotLoaded,
    kErrNoRemoveFilses, kErrNoRemoveFilseSP,
};

void FormatErrorText(wchar_t (&text)[kErrorTextCapacity], ErrorCode code) {
    // Always fits: 27 characters.
    FormatW(text, kErrorTextCapacity, L"Upgrade error. [0x%08x]", code);
}
