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

bool NextCommandLineArgument(const wchar_t** at, wchar_t* word, size_t capacity, bool* fits) {
    const wchar_t* p = *at;
    while (*p >= 1 && *p <= L' ') ++p;
    if (!*p) {
        *at = p;
        return false;
    }
    size_t length = 0;
    bool quoted = false;
    *fits = true;
    auto put = [&](wchar_t c, size_t times) {
        for (size_t i = 0; i < times; ++i) {
            if (length + 1 < capacity) {
                word[length++] = c;
            } else {
                *fits = false;
            }
        }
    };
    while (*p && (quoted || *p > L' ')) {
        if (*p == L'"') {
            quoted = !quoted;
            ++p;
        } else if (*p != L'\\') {
            put(*p++, 1);
        } else {
            size_t run = 0;
            while (p[run] == L'\\') ++run;
            // Before a quote the platform halves them; an odd one left over
            // stays a backslash, since the quote can only end the text.
            put(L'\\', p[run] == L'"' ? (run + 1) / 2 : run);
            p += run;
        }
    }
    if (capacity > 0) word[*fits ? length : 0] = 0;
    *at = p;
    return true;
}

void SplitHelperCommandLine(const wchar_t* commandLine, SplitArguments* split) {
    const wchar_t* at = commandLine ? commandLine : L"";
    bool unused = false;
    split->folder[0] = split->switchText[0] = 0;
    split->folderFits = split->switchFits = false;
    NextCommandLineArgument(&at, nullptr, 0, &unused);  // the program's own name
    split->count = !NextCommandLineArgument(&at, split->folder, kPathCapacity, &split->folderFits)         ? 0
                   : !NextCommandLineArgument(&at, split->switchText, kSwitchCapacity, &split->switchFits) ? 1
                   : !NextCommandLineArgument(&at, nullptr, 0, &unused)                                    ? 2
                                                                                                           : 3;
}

Result ReadHelperArguments(const wchar_t* commandLine, HelperArguments* arguments) {
    SplitArguments split;
    SplitHelperCommandLine(commandLine, &split);
    const unsigned count = split.count;
    if (count > 2) return Fail(kErrTooManyArguments, ERROR_BAD_ARGUMENTS);
    if (count < 1) return Fail(kErrNoArgument, ERROR_BAD_ARGUMENTS);

    // A folder that cannot be taken as it is, is one that cannot be found.
    if (!split.folderFits || !TakeSetupFolder(split.folder, arguments->setupFolder))
        return Fail(kErrSetupFolderMissing, ERROR_BAD_PATHNAME);
    if (!PathExists(arguments->setupFolder)) return Fail(kErrSetupFolderMissing, ERROR_PATH_NOT_FOUND);

    arguments->silent = 0;
    gbDebug = 0;
    if (count == 2 && (!split.switchFits || !ReadSwitch(split.switchText, &arguments->silent, &gbDebug)))
        return Fail(kErrUnknownSwitch, ERROR_INVALID_PARAMETER);
    return Done();
}
