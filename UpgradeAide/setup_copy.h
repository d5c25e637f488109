// The setup copy: the setup folder's files and folders, copied before
// anything is removed into a new folder that only administrators and
// SYSTEM can change. The command registered for the next logon runs the
// installer from there, so that it runs what the administrator started
// this upgrade with, also when the medium has gone or has been changed by
// then (a stick, a shared or downloaded folder: anyone may write to it).
#pragma once

#include "error_codes.h"
#include "medium_files.h"
#include "result.h"

#include <windows.h>

#include <stddef.h>

// What is copied: every file and folder of the setup folder except the
// launcher, its log and the upgrade folder, and at a drive root what the
// system keeps there (IsKeptBySystem, setup_walk.h); at most this many
// folder levels below the setup folder, and this many entries (files and
// folders) in all.
const unsigned kMaxCopyDepth = 16;
const unsigned kMaxCopyEntries = 20000;
// An entry's path below the setup folder, or in the copy, in characters.
const size_t kCopyPathCapacity = 1024;

// The copy's folder is <SystemRoot>\Temp\<prefix><16 lower-case hexadecimal
// digits from the system's random generator>, made with this descriptor:
// owner Administrators, a protected DACL (nothing inherited) giving SYSTEM
// and Administrators full control and Users read and execute, handed down
// to everything inside, and nothing to anyone else.
extern const wchar_t kSetupCopyPrefix[];      // "KorvellSetup-"
extern const wchar_t kSetupCopyDescriptor[];  // "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
// Where the helper records its copies (HKLM, the 32-bit view as every key
// of the programs), so that a later run removes them: the one the RunOnce
// value runs (its path, REG_SZ), and every copy a run made and has not
// removed yet with what proves it the helper's own (REG_BINARY).
extern const wchar_t kSetupCopyRecordKey[];    // "SOFTWARE\KORVELL\UpgradeAide"
extern const wchar_t kSetupCopyRecordValue[];  // "SetupCopy"
extern const wchar_t kSetupCopyProofValue[];   // "SetupCopies"

// A name directly in the setup folder that is not copied: "UpgradeMOXI.exe",
// "UpgradeMOXI.log", "Upgrade" (ASCII case ignored, as the file system).
bool IsLeftOutOfSetupCopy(const wchar_t* name);

// Why a walk of the setup folder stopped.
enum class CopyStop {
    kNone,
    kLink,       // a symbolic link, junction or other reparse point, or a file with more than one hard link
    kName,       // a name no plain file has (a separator or a colon in it)
    kTooDeep,    // more than kMaxCopyDepth folder levels
    kTooMany,    // more than kMaxCopyEntries entries
    kTooLong,    // a path below the setup folder of kCopyPathCapacity characters or more
    kNotCopied,  // cannot be opened, listed or read, or its copy not written whole
};

// The names a drive root's system entries are listed by, joined by ", ".
const size_t kLeftOutCapacity = 260;

// What a walk found: the files and folders it would copy, their bytes, and
// where and why it stopped.
struct SetupCopyPlan {
    unsigned files = 0;
    unsigned folders = 0;
    ULONGLONG bytes = 0;
    // Sparse (or compressed) files, which the copy writes whole: their
    // number and whole size.
    unsigned sparseFiles = 0;
    ULONGLONG sparseBytes = 0;
    // What was left out at the top of a drive root, as the system keeps it.
    unsigned leftOut = 0;
    wchar_t leftOutNames[kLeftOutCapacity] = {};  // as many as fit, then "..."
    CopyStop stop = CopyStop::kNone;
    wchar_t stoppedAt[kCopyPathCapacity] = {};  // relative to the setup folder; empty at the folder itself
};

// Walks the setup folder exactly as the copy does, every entry opened and
// checked, and copies nothing. Done when all of it can be copied;
// kErrSetupCopyRefused (what the copy refuses: kLink, kName, kTooDeep,
// kTooMany, kTooLong) or kErrSetupCopyNotCopied (something cannot be opened
// or listed), with the entry in the plan. Shows nothing; the medium
// checker's view of the copy. (setup_walk.cpp)
Result PlanSetupCopy(const wchar_t* setupFolder, SetupCopyPlan* plan);

// Where the random part of a copy folder's name comes from: `count` bytes
// into `bytes`, false when none can be had. The shipped helper draws from
// the system's generator; a test build's entry hands a counting source.
typedef bool (*RandomSource)(void* bytes, unsigned long count);
bool SystemRandom(void* bytes, unsigned long count);

// What proves a copy folder the helper's own to a later run: its name, the
// file ids the system gave the folder and the copy's Setup.exe (which no
// one can choose; a real folder directly in %SystemRoot%\Temp lies on the
// system drive), that Setup.exe's size and last write, and whether the
// system kept the owner (Administrators, which no user can set) and the
// DACL the helper made the folder with. Recorded as it stands, in
// kSetupCopyProofValue. (copy_folder.cpp)
struct CopyProof {
    ULONGLONG name;         // the 16 digits after the prefix, as a number
    ULONGLONG folderIndex;  // file ids on the system drive
    ULONGLONG setupIndex;   // 0: no Setup.exe in the copy
    ULONGLONG setupSize;
    LONGLONG setupWritten;
    ULONGLONG descriptorKept;
};

// The copies a record names, oldest first.
const unsigned kMaxRecordedCopies = 8;
struct RecordedCopies {
    unsigned count = 0;
    CopyProof copies[kMaxRecordedCopies];
};

// The setup copy this run made: removed again when its owner goes, unless
// it was kept (registered).
class SetupCopy {
public:
    SetupCopy() = default;
    ~SetupCopy();
    SetupCopy(const SetupCopy&) = delete;
    SetupCopy& operator=(const SetupCopy&) = delete;

    const wchar_t* folder() const { return folder_; }
    // Before anything is removed: names the copy in the record, beside the
    // copies earlier runs recorded, so that no copy can stay on the PC with
    // nothing naming it. kErrSetupCopyNotCopied (with the registry's
    // status) when the record cannot be written.
    Result Record();
    // Once the copy is registered: it is the one the RunOnce value runs,
    // recorded as such, and every copy an earlier run recorded is removed
    // when it is still there and provably the helper's own (RemoveOwnCopy,
    // copy_folder.h). A copy left over is no failure of the upgrade.
    void Keep();
    // Removes the copy now unless it was kept, and puts the record back as
    // it was (it is removed anyway when its owner goes).
    void Drop();

private:
    friend Result MakeSetupCopy(const wchar_t* setupFolder, RandomSource random, SetupCopy* copy);
    wchar_t folder_[kPathCapacity] = {};
    CopyProof proof_ = {};
    RecordedCopies earlier_;
    bool recorded_ = false;
    bool kept_ = false;
};

// Makes the copy, in this order: the walk of the setup folder by its
// listings (the plan's codes); the system's temporary folder, which must be
// a real folder and no link (kErrSetupCopyFolderNotMade); room for the copy
// there: its bytes, 4 KiB for each entry and a reserve of a tenth of the
// drive, at most 1 GiB (kErrSetupCopyNoSpace); a new folder under a fresh
// name drawn from `random` (kErrSetupCopyFolderNotMade: no fresh name after
// a few tries, not created); the copy of every entry from a handle opened
// on it below its folder's and checked again, each file created anew in
// its folder of the copy and checked for its size (the plan's codes, and
// kErrSetupCopyNotCopied). On success `copy` owns the new folder; on a
// failure no folder is left behind. Shows nothing, traces nothing.
// (setup_copy.cpp)
Result MakeSetupCopy(const wchar_t* setupFolder, RandomSource random, SetupCopy* copy);
