// The setup copy's folder: where it lies, how it is made and removed again,
// and the record of the one registered.
#pragma once

#include "scoped_handles.h"
#include "setup_copy.h"

// <SystemRoot>\Temp, from GetSystemWindowsDirectoryW; false when it cannot
// be had or does not fit.
bool SystemTempFolder(wchar_t (&path)[kPathCapacity]);

// Opens `path` as a real folder: a folder, no reparse point, and resolved by
// the system to that very path (so no folder above it is a link either),
// to list it, held without delete sharing so that it cannot be renamed or
// replaced while open. Its final path goes to `final`, what the handle
// tells of it to `identity`. No handle when it is anything else.
FileHandle OpenRealFolder(const wchar_t* path, wchar_t (&final)[kCopyPathCapacity],
                          BY_HANDLE_FILE_INFORMATION* identity);

// A new folder in the temporary folder `temp` (held open by the caller)
// under a fresh name, created with the copy's descriptor: a name that is
// taken (by a folder, a file or a link) is never used, another is drawn from
// `random`, a few times at most. Hands it over opened as a real folder, as
// above, in `made`, its path in `folder`; kErrSetupCopyFolderNotMade (and
// `folder` empty) when none could be made.
Result MakeCopyFolder(const wchar_t* temp, RandomSource random, wchar_t (&folder)[kPathCapacity],
                      wchar_t (&final)[kCopyPathCapacity], BY_HANDLE_FILE_INFORMATION* identity, FileHandle* made);

// Removes the real folder at `final` that OpenRealFolder found there as
// `identity` (and that the caller holds no longer), with everything in it:
// each entry through a handle opened on it without following a reparse
// point and found to be the very entry inspected; a link inside is removed
// itself, never followed; an entry the system resolves elsewhere without a
// reparse point (a Unix symbolic link under Wine) is left alone, and the
// folder with it.
void RemoveFolderTree(const wchar_t* final, const BY_HANDLE_FILE_INFORMATION& identity);

// Whether `path` is provably one of the helper's copies: a real folder
// directly in the system's temporary folder, named as the helper names
// them; its final path and identity as OpenRealFolder gives them. The
// deployment runner asks the same before it runs a copy's installer.
bool IsOwnCopyFolder(const wchar_t* path, wchar_t (&final)[kCopyPathCapacity], BY_HANDLE_FILE_INFORMATION* identity);

// Removes `path` as above when it is one of the helper's copies (see
// IsOwnCopyFolder). Anything else is left alone.
void RemoveOwnCopy(const wchar_t* path);

// The copy the last successful run recorded; false when there is none or
// the value is not a text that fits.
bool ReadRecordedCopy(wchar_t (&path)[kPathCapacity]);
// Records `path`; false when the value cannot be written.
bool RecordCopy(const wchar_t* path);
