// The helper's road, top-down: its arguments; what the run needs, checked
// before anything is removed (the delete lists, the removal library and its
// exports, Setup.exe and the RunOnce key); the setup copy, and its record;
// the removal of the old components; the registration of the copy; the
// copy kept, and the earlier ones removed. Every failure comes back here as a Result; this is the one
// place that shows its box, after freeing the removal library.
#include "helper.h"

namespace {

// Ends the run after a failure: the library freed and the copy removed
// first, then the box; exit code -1.
int EndRun(Result failure, RemovalLibrary* library, SetupCopy* copy) {
    library->module.Release();
    copy->Drop();
    helper::ErrCodeBox(failure.code);
    return -1;
}

}  // namespace

int HelperMain(const wchar_t* commandLine, RandomSource random) {
    HelperArguments arguments;
    RemovalLibrary library;
    PreparedRegistration registration;
    SetupCopy copy;

    Result result = ReadHelperArguments(commandLine, &arguments);
    if (!result.ok()) return EndRun(result, &library, &copy);
    const wchar_t* const setupFolder = arguments.setupFolder;

    // Nothing is removed when what must follow is already known to fail:
    // the old components would be gone and nothing scheduled.
    result = PrepareUnInstMOXIFiles(setupFolder, &library);
    if (result.ok()) result = PrepareRegistRunOnce(setupFolder, arguments.silent, &registration);
    // The registered command runs the copy, never the medium.
    if (result.ok()) result = MakeSetupCopy(setupFolder, random, &copy);
    // Named before anything is removed: a copy that nothing names would
    // stay on the PC for good.
    if (result.ok()) result = copy.Record();
    if (!result.ok()) return EndRun(result, &library, &copy);

    UnInstMOXIFiles(library, setupFolder);
    library.module.Release();  // after the last row

    result = RegistRunOnce(registration, copy.folder());
    if (!result.ok()) return EndRun(result, &library, &copy);
    copy.Keep();
    return 1;
}
