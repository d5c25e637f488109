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
// launcher, its log and the upgrade folder; at most this many folder levels
// below the setup folder, and this many entries (files and folders) in all.
const unsigned kMaxCopyDepth = 16;
const unsigned kMaxCopyEntries = 20000;
// An entry's extended-length path ("\\?\..."), on the medium or in the copy.
const size_t kCopyPathCapacity = 1024;

// The copy's folder is <SystemRoot>\Temp\<prefix><16 lower-case hexadecimal
// digits from the system's random generator>, made with this descriptor:
// owner Administrators, a protected DACL (nothing inherited) giving SYSTEM
// and Administrators full control and Users read and execute, handed down
// to everything inside, and nothing to anyone else.
extern const wchar_t kSetupCopyPrefix[];      // "KorvellSetup-"
extern const wchar_t kSetupCopyDescriptor[];  // "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
// Where the helper records the copy it registered (HKLM, the 32-bit view as
// every key of the programs), so that its next run can remove it.
extern const wchar_t kSetupCopyRecordKey[];    // "SOFTWARE\KORVELL\UpgradeAide"
extern const wchar_t kSetupCopyRecordValue[];  // "SetupCopy"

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
    kTooLong,    // a path beyond kCopyPathCapacity
    kNotCopied,  // cannot be opened, listed or read, or its copy not written whole
};

// What a walk found: the files and folders it would copy, their bytes, and
// where and why it stopped.
struct SetupCopyPlan {
    unsigned files = 0;
    unsigned folders = 0;
    ULONGLONG bytes = 0;
    CopyStop stop = CopyStop::kNone;
    wchar_t stoppedAt[kCopyPathCapacity] = {};  // relative to the setup folder; empty at the folder itself
};

// Walks the setup folder exactly as the copy does and copies nothing. Done
// when all of it can be copied; kErrSetupCopyRefused (what the copy refuses:
// kLink, kName, kTooDeep, kTooMany, kTooLong) or kErrSetupCopyNotCopied
// (something cannot be opened or listed), with the entry in the plan. Shows
// nothing; the medium checker's view of the copy. (setup_walk.cpp)
Result PlanSetupCopy(const wchar_t* setupFolder, SetupCopyPlan* plan);

// Where the random part of a copy folder's name comes from: `count` bytes
// into `bytes`, false when none can be had. The shipped helper draws from
// the system's generator; a test build's entry hands a counting source.
typedef bool (*RandomSource)(void* bytes, unsigned long count);
bool SystemRandom(void* bytes, unsigned long count);

// The setup copy this run made: removed again when its owner goes, unless
// it was kept (registered and recorded).
class SetupCopy {
public:
    SetupCopy() = default;
    ~SetupCopy();
    SetupCopy(const SetupCopy&) = delete;
    SetupCopy& operator=(const SetupCopy&) = delete;

    const wchar_t* folder() const { return folder_; }
    // After the copy was registered: records it as the product's copy and
    // removes the copy an earlier run recorded, when that is still there
    // and provably one of the helper's own (a real folder, no link,
    // directly in the system's temporary folder, named as the helper names
    // them), without following any link inside it. A copy left over is no
    // failure of the upgrade.
    void KeepAndRecord();
    // Removes the copy now unless it was kept (it is removed anyway when its
    // owner goes).
    void Drop();

private:
    friend Result MakeSetupCopy(const wchar_t* setupFolder, RandomSource random, SetupCopy* copy);
    wchar_t folder_[kPathCapacity] = {};
    bool kept_ = false;
};

// Makes the copy, in this order: the plan (its codes); the system's
// temporary folder, which must be a real folder and no link, and a new
// folder in it under a fresh name drawn from `random`
// (kErrSetupCopyFolderNotMade: no such folder, a link, no fresh name after
// a few tries, not created); room for the copy there
// (kErrSetupCopyNoSpace); the copy of every entry from a handle opened on
// it and checked again, each file created anew inside the new folder and
// checked for its size (the plan's codes, and kErrSetupCopyNotCopied). On
// success `copy` owns the new folder; on a failure no folder is left
// behind. Shows nothing, traces nothing. (setup_copy.cpp)
Result MakeSetupCopy(const wchar_t* setupFolder, RandomSource random, SetupCopy* copy);
