// The walk of the setup folder that the copy and its plan share, and the
// tests of names and places it relies on.
#pragma once

#include "bounded_text.h"
#include "final_path.h"
#include "setup_copy.h"

// What the walk hands on: each entry it accepted, in the order it meets
// them, a folder before what it holds.
class SetupCopyVisitor {
public:
    // A real folder, `name` in the folder last entered; its entries follow,
    // then LeaveFolder.
    virtual Result EnterFolder(const wchar_t* name) = 0;
    virtual void LeaveFolder() = 0;
    // A plain file with one name, `name` in the folder last entered, open
    // through `file` for reading and without write or delete sharing, of
    // `size` bytes.
    virtual Result File(const wchar_t* name, HANDLE file, ULONGLONG size) = 0;

protected:
    ~SetupCopyVisitor() = default;
};

// How closely the walk looks.
enum class WalkChecks {
    // What the folders' listings tell: names, bounds, kinds, sizes, and the
    // links that show as reparse points; no file is opened. The copy's own
    // check before it makes anything.
    kListings,
    // Besides, every entry opened below the folder that holds it and taken
    // only when its handle shows it is what the listing said: no reparse
    // point, a file with one name, and its path on its volume the one the
    // walk went down (Wine shows a Unix symbolic link as its target, with
    // no reparse point).
    kEntries,
};

// Opens the setup folder and walks it, the left-out names skipped at its
// top. With a visitor, files are opened for reading and handed to it (the
// walk is then kEntries); folders are held open, without delete sharing,
// while the walk is inside. Counts into `plan` and records where and why
// it stopped; answers the first failure a check or the visitor gave.
Result WalkSetupFolder(const wchar_t* setupFolder, WalkChecks checks, SetupCopyVisitor* visitor, SetupCopyPlan* plan);

// The root of a drive or of a share ("X:\", "X:\.", "\\server\share"),
// as the full path of `folder` shows it.
bool IsDriveRoot(const wchar_t* folder);

// An entry at the top of a drive root that the system keeps there and the
// copy leaves out: "System Volume Information", "$RECYCLE.BIN" (ASCII case
// ignored), or anything both hidden and system.
bool IsKeptBySystem(const wchar_t* name, DWORD attributes);

// Appends "\<name>" to the path of `*length` characters (no second
// separator after one it ends in) and updates `*length`; false, and the
// path as it was, when it does not fit.
[[nodiscard]] bool AppendName(WideBuffer path, size_t* length, const wchar_t* name);
