#include "helper.h"

#include "bounded_text.h"
#include "debug_trace.h"
#include "error_box.h"

#include <windows.h>
#include <shlwapi.h>

int HelperMain(int argc, const wchar_t* const* argv) {
    if (argc > 2) { ErrCodeBox(kErrTooManyArguments); return -1; }
    if (argc < 1) { ErrCodeBox(kErrNoArgument); return -1; }

    // Arguments are copied exactly, wide; a folder too long for the buffer
    // is one that cannot be found.
    wchar_t setupFolder[kPathCapacity] = {};
    if (!CopyText(setupFolder, kPathCapacity, argv[0]) || !PathFileExistsW(setupFolder)) {
        ErrCodeBox(kErrSetupFolderMissing);
        return -1;
    }

    int silent = 0;
    gbDebug = 0;
    if (argc == 2) {
        wchar_t switchText[kSwitchCapacity];
        if (!CopyText(switchText, kSwitchCapacity, argv[1])) {
            ErrCodeBox(kErrUnknownSwitch);
            return -1;
        }
        if (CompareNoCaseAscii(switchText, L"/S") == 0) silent = 1;
        else if (CompareNoCaseAscii(switchText, L"/D") == 0) gbDebug = 1;
        else if (CompareNoCaseAscii(switchText, L"/SD") == 0) silent = gbDebug = 1;
        else { ErrCodeBox(kErrUnknownSwitch); return -1; }
    }

    if (!UnInstMOXIFiles(setupFolder)) return -1;
    if (!RegistRunOnce(setupFolder, silent)) return -1;
    return 1;
}
