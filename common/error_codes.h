// Every error code of both programs, in one table: the enum, the list the
// tests and the medium checker walk, and each code's routine and meaning
// all come from the rows below, and docs/error-codes.md is tested against
// them. A code never changes its meaning once shipped: support staff and the
// media in use rely on it.
//
// 0x80 | routine | failure point | failure kind. The routine byte tells the
// program apart: 0x42..0x4e are the launcher's, 0x80..0x82 the helper's.
#pragma once

#include <stddef.h>

typedef unsigned int ErrorCode;

// X(name, code, routine, meaning): the routine whose name the code's
// routine byte stands for, and the failure in a few words.
// clang-format off
#define KORVELL_ERROR_CODES(X)                                                                                        \
    /* Launcher */                                                                                                    \
    X(kErrOwnPathUnavailable,      0x8042010d, "GetSetupFolder",      "the launcher's own path is not available")     \
    X(kErrOwnPathNoFileName,       0x8042020d, "GetSetupFolder",      "no file name can be removed from that path")   \
    X(kErrProductGuidMissing,      0x80440129, "GetProductGUID",      "PRODUCT_GUID is missing, empty or unsafe")     \
    X(kErrDisplayVersionUnread,    0x80460120, "GetInstalledVersion", "DisplayVersion cannot be read")                \
    X(kErrSetupExeMissing,         0x8047010b, "GetSetupVersion",     "no Setup.exe when its version is read")        \
    X(kErrNoSafeVersionInfo,       0x8047023d, "GetSetupVersion",     "no version resource the reader can take")      \
    X(kErrVersionInfoNoMemory,     0x80470315, "GetSetupVersion",     "no memory for the version information")        \
    X(kErrNoProductVersion,        0x8047043d, "GetSetupVersion",     "no ProductVersion in the first translation")   \
    X(kErrNoTranslationTable,      0x8047053d, "GetSetupVersion",     "no translation table")                         \
    X(kErrVersionInfoUnread,       0x8047063d, "GetSetupVersion",     "Setup.exe cannot be read")                     \
    X(kErrStageLibraryMissing,     0x804c010b, "CopyUnInstDll",       "no removal library to stage")                  \
    X(kErrPackageFolderMissing,    0x804c020c, "CopyUnInstDll",       "no package folder")                            \
    X(kErrStageCopyFailed,         0x804c0311, "CopyUnInstDll",       "the removal library is not copied")            \
    X(kErrBatchMissing,            0x804d010b, "ExecUpgradeBatch",    "no batch file")                                \
    X(kErrBatchNotStarted,         0x804d0233, "ExecUpgradeBatch",    "the shell does not start the batch file")      \
    X(kErrInstallerMissing,        0x804e010b, "ExecSetup",           "no Setup.exe for the fresh install")           \
    X(kErrInstallerNotStarted,     0x804e0233, "ExecSetup",           "the shell does not start Setup.exe")           \
    /* Helper */                                                                                                      \
    X(kErrTooManyArguments,        0x80800101, "entry",               "more than two arguments")                      \
    X(kErrNoArgument,              0x80800204, "entry",               "no argument")                                  \
    X(kErrSetupFolderMissing,      0x80800303, "entry",               "no setup folder there")                        \
    X(kErrUnknownSwitch,           0x80800402, "entry",               "the second argument is no switch")             \
    X(kErrRegisterSetupMissing,    0x8081010b, "RegistRunOnce",       "no Setup.exe to register")                     \
    X(kErrRunOnceNotWritten,       0x80810221, "RegistRunOnce",       "the RunOnce value is not written")             \
    X(kErrRunOnceKeyNotOpened,     0x8081031f, "RegistRunOnce",       "the RunOnce key does not open for writing")    \
    X(kErrSetupCopyFolderNotMade,  0x80810411, "RegistRunOnce",       "no folder for the setup copy")                 \
    X(kErrSetupCopyNoSpace,        0x80810511, "RegistRunOnce",       "too little space for the setup copy")          \
    X(kErrSetupCopyRefused,        0x80810611, "RegistRunOnce",       "the setup copy refuses an entry")              \
    X(kErrSetupCopyNotCopied,      0x80810711, "RegistRunOnce",       "the setup copy cannot be made whole")          \
    X(kErrDeleteListMissing,       0x8082010b, "UnInstMOXIFiles",     "a delete list is missing")                     \
    X(kErrRemovalLibraryMissing,   0x8082020b, "UnInstMOXIFiles",     "no removal library")                           \
    X(kErrRemovalLibraryNotLoaded, 0x80820334, "UnInstMOXIFiles",     "the removal library does not load")            \
    X(kErrNoRemoveFilses,          0x80820435, "UnInstMOXIFiles",     "no export RemoveFilses")                       \
    X(kErrNoRemoveFilseSP,         0x80820535, "UnInstMOXIFiles",     "no export RemoveFilseSP")
// clang-format on

#define KORVELL_ERROR_ENUMERATOR(name, code, routine, meaning) name = code,
enum : ErrorCode { KORVELL_ERROR_CODES(KORVELL_ERROR_ENUMERATOR) };
#undef KORVELL_ERROR_ENUMERATOR

// One row of the table.
struct ErrorCodeInfo {
    ErrorCode code;
    const char* name;     // "kErrOwnPathUnavailable"
    const char* routine;  // "GetSetupFolder"
    const char* meaning;
};

// The whole table in its order, for whoever needs to walk it (the tests and
// the medium checker do); not linked into the shipped programs.
extern const ErrorCodeInfo kErrorCodeTable[];
extern const size_t kErrorCodeCount;
