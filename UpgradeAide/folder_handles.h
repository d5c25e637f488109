// The setup copy's way through folders, on the setup folder and in the
// copy alike: every entry is reached from the handle of the folder that
// holds it, by its one plain name, never by a path, so that no folder on the
// way can be swapped for a link meanwhile; a folder is listed through its
// handle, a batch of entries at a time, each with its attributes and sizes.
// Paths thereby have no length limit of their own.
#pragma once

#include "scoped_handles.h"

#include <stddef.h>

// The longest name one entry has (NTFS, and a Unix name under Wine).
const size_t kMaxNameLength = 255;

// Opens `name`, a plain name, in the folder that `parent` holds, without
// following a reparse point: a link is opened itself (FILE_OPEN_REPARSE_POINT);
// `options` adds FILE_DIRECTORY_FILE, FILE_NON_DIRECTORY_FILE,
// FILE_DELETE_ON_CLOSE and the like. `disposition` is FILE_OPEN, or
// FILE_CREATE for a new entry that must not be there yet. Answers the
// status; on success `opened` holds the handle, opened for synchronous use.
NTSTATUS OpenInFolder(HANDLE parent, const wchar_t* name, ACCESS_MASK access, ULONG share, ULONG options,
                      FileHandle* opened, ULONG disposition = FILE_OPEN);

// The Windows error of a failed status.
DWORD ErrorOf(NTSTATUS status);

// One entry as the listing of its folder tells it.
struct ListedEntry {
    wchar_t name[kMaxNameLength + 1];  // empty when the name is longer
    DWORD attributes;
    ULONGLONG size;       // its end of file: what a copy of it writes, a sparse file's holes too
    ULONGLONG allocated;  // what it takes on its volume
};

// The entries of the folder a handle holds, "." and ".." left out, in the
// order the file system lists them.
class FolderListing {
public:
    explicit FolderListing(HANDLE folder) : folder_(folder) {}
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // The next entry; false at the end (error() 0) or when the folder
    // cannot be listed (its Windows error).
    bool Next(ListedEntry* entry);
    DWORD error() const { return error_; }

private:
    bool Fill();

    HANDLE folder_;
    HeapBlock batch_;
    size_t at_ = 0;
    bool started_ = false;
    bool ended_ = false;
    DWORD error_ = 0;
};

// What the file system tells of an open entry, in one query: its
// attributes, names, size, id, last write, and its path on its volume
// ("\dir\name", also past 260 characters).
struct EntryFacts {
    DWORD attributes = 0;
    ULONG links = 0;  // the entry's names (hard links)
    bool directory = false;
    ULONGLONG size = 0;
    ULONGLONG index = 0;            // its file id on its volume
    LONGLONG written = 0;           // its last write
    const wchar_t* path = nullptr;  // in the query's buffer, not terminated
    size_t pathLength = 0;
};

// The buffer of such queries: room for a path of `pathCapacity` characters.
class FactsQuery {
public:
    explicit FactsQuery(size_t pathCapacity);
    bool valid() const { return buffer_.valid(); }
    // False, with the Windows error, when the entry cannot tell; a path
    // longer than the buffer's room counts as another path (its length is
    // then beyond `pathCapacity`).
    bool Ask(HANDLE entry, EntryFacts* facts, DWORD* windowsError);

private:
    HeapBlock buffer_;
    ULONG bytes_;
};
