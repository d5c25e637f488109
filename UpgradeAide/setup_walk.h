// The walk of the setup folder that the copy and its plan share, and the
// path tests both it and the copy's folder rely on.
#pragma once

#include "bounded_text.h"
#include "setup_copy.h"

// What the walk hands on: each entry it accepted, in the order it meets
// them, a folder before what it holds.
class SetupCopyVisitor {
public:
    // A real folder; `relative` to the setup folder.
    virtual Result Folder(const wchar_t* relative) = 0;
    // A plain file with one name, open through `file` with the walk's
    // access and without write sharing, of `size` bytes.
    virtual Result File(const wchar_t* relative, HANDLE file, ULONGLONG size) = 0;

protected:
    ~SetupCopyVisitor() = default;
};

// Opens the setup folder and walks it: every entry (the left-out names
// skipped at its top) is opened by its path below the folder's final path,
// without following a reparse point, and accepted only when the handle
// shows it is what the listing said, no reparse point, a file with one
// name, and resolved by the system to that very path (Wine shows a Unix
// symbolic link as its target, with no reparse point). Files are opened
// with `fileAccess`; folders are held open, without delete sharing, while
// the walk is inside. Counts into `plan` and records where and why it
// stopped; answers the first failure a check or the visitor gave.
Result WalkSetupFolder(const wchar_t* setupFolder, DWORD fileAccess, SetupCopyVisitor& visitor, SetupCopyPlan* plan);

// The path the system resolves an open handle to ("\\?\C:\..."); false
// when it cannot tell or the path does not fit.
[[nodiscard]] bool FinalPathOf(HANDLE handle, WideBuffer path);

// The same path, case ignored as the file system ignores it.
bool SamePath(const wchar_t* a, const wchar_t* b);

// Appends "\<name>" to the path of `*length` characters (no second
// separator after one it ends in) and updates `*length`; false, and the
// path as it was, when it does not fit.
[[nodiscard]] bool AppendName(WideBuffer path, size_t* length, const wchar_t* name);
