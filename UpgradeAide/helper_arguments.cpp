#include "helper.h"

#include "bounded_text.h"
#include "command_switch.h"
#include "debug_trace.h"

namespace {

// The setup folder as the helper uses it: a relative folder made absolute
// against the current folder, since the library is loaded and the installer
// registered by absolute paths (a relative one would resolve elsewhere, or
// at the next logon not at all); an absolute one as it was given. Refused
// when it does not fit or holds "%", which the system would expand in the
// registered command.
bool TakeSetupFolder(const wchar_t* argument, wchar_t (&setupFolder)[kPathCapacity]) {
    if (!argument[0] || !IsUsableSetupFolder(argument)) return false;
    if (IsFullyQualifiedPath(argument)) return CopyText(setupFolder, argument);
    DWORD length = GetFullPathNameW(argument, kPathCapacity, setupFolder, NULL);
    if (length == 0 || length >= kPathCapacity || !IsUsableSetupFolder(setupFolder)) {
        setupFolder[0] = 0;
        return false;
    }
    return true;
}

}  // namespace

Result ReadHelperArguments(int argc, const wchar_t* const* argv, HelperArguments* arguments) {
    if (argc > 2) return Fail(kErrTooManyArguments, ERROR_BAD_ARGUMENTS);
    if (argc < 1) return Fail(kErrNoArgument, ERROR_BAD_ARGUMENTS);

    // A folder that cannot be taken as it is, is one that cannot be found.
    if (!TakeSetupFolder(argv[0], arguments->setupFolder)) return Fail(kErrSetupFolderMissing, ERROR_BAD_PATHNAME);
    if (!PathExists(arguments->setupFolder)) return Fail(kErrSetupFolderMissing, ERROR_PATH_NOT_FOUND);

    arguments->silent = 0;
    gbDebug = 0;
    if (argc == 2) {
        wchar_t switchText[kSwitchCapacity];
        if (!CopyText(switchText, argv[1]) || !ReadSwitch(switchText, &arguments->silent, &gbDebug))
            return Fail(kErrUnknownSwitch, ERROR_INVALID_PARAMETER);
    }
    return Done();
}
