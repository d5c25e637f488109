// The setup copy's folder: where it lies, how it is made, proven the
// helper's own and removed again, and the record of the copies made.
#pragma once

#include "scoped_handles.h"
#include "setup_copy.h"

// kSetupCopyDescriptor as the system takes it (a self-relative security
// descriptor); none, with the last error, when it cannot be had. Folders
// made with it: the setup copy's, the deployment runner's state folder.
LocalMemory ConvertCopyDescriptor();

// <SystemRoot>\Temp, from GetSystemWindowsDirectoryW; false when it cannot
// be had or does not fit.
bool SystemTempFolder(wchar_t (&path)[kPathCapacity]);

// Opens `path` as a real folder: a folder, no reparse point, and resolved by
// the system to that very path (so no folder above it is a link either),
// with `access` (listing and reading its attributes always), held without
// delete sharing so that it cannot be renamed or replaced while open. No
// handle when it is anything else.
FileHandle OpenRealFolder(const wchar_t* path, ACCESS_MASK access);

// A new folder in the temporary folder `temp` (held open by the caller)
// under a fresh name, created with the copy's descriptor: a name that is
// taken (by a folder, a file or a link) is never used, another is drawn from
// `random`, a few times at most. Hands it over opened as a real folder, as
// above, to create what the copy holds, in `made`, its path in `folder` and
// its name in `proof`; kErrSetupCopyFolderNotMade (and `folder` empty) when
// none could be made.
Result MakeCopyFolder(const wchar_t* temp, RandomSource random, wchar_t (&folder)[kPathCapacity], CopyProof* proof,
                      FileHandle* made);

// Completes `proof` of the copy folder `made` holds, once its Setup.exe is
// there and closed; the parts it cannot read stay 0 (and then prove nothing).
void ProveCopy(HANDLE made, CopyProof* proof);

// The copy `proof` names, opened as a real folder with `access` when it is
// still there and proven the helper's own (directly in the system's
// temporary folder, the same file ids, owner and DACL, Setup.exe); no
// handle otherwise.
FileHandle OpenProvenCopy(const CopyProof& proof, ACCESS_MASK access);

// Whether `path` is a copy the record names and proves the helper's own,
// its Setup.exe the very file the helper copied (OpenProvenCopy). The
// deployment runner asks it before it runs that Setup.exe.
bool IsProvenCopyFolder(const wchar_t* path);

// Removes the copy `proof` names when it is still there and proven the
// helper's own (directly in the system's temporary folder, a real folder,
// the same file ids, owner and DACL, Setup.exe), with what it holds: each
// entry reached from its folder's handle, never through a link (a link that
// is a reparse point is removed itself; one the system resolves elsewhere,
// a Unix symbolic link to a folder under Wine, is left), and no attribute of
// a file with more than one name ever changed (such a read-only entry is
// left). A folder that fails the proof is left alone, with all it holds,
// and so is a folder with something left in it. A copy left over is no
// failure of the upgrade.
void RemoveOwnCopy(const CopyProof& proof);

// What the record holds; none when it holds nothing this helper wrote.
void ReadRecordedCopies(RecordedCopies* recorded);
// Writes the record (its REG_BINARY value): the registry's status.
LSTATUS WriteRecordedCopies(const RecordedCopies& recorded);
// The path of the copy the RunOnce value runs (its REG_SZ value).
LSTATUS RecordRegisteredCopy(const wchar_t* path);
