// What the assembling command reads from and writes into, checked by handle
// the way the helper's walk checks the setup folder (setup_walk.h): each
// entry opened without following a link, and taken only when the handle
// shows a real folder or a file with one name that the system resolves to
// the very path it was opened by. Anything else counts as a link: a
// symbolic link, a junction or another reparse point, a file with a second
// name, and under Wine a Unix link, which shows as its target.
#pragma once

#include "scoped_handles.h"

#include <string>

enum class EntryKind { kFolder, kFile, kLink, kUnchecked };

// Opens `path`, the entry `name` of the folder whose final path is
// `folderFinal`, with `access` (a folder with list access), and says what it
// is; `handle` holds it when it is a real folder or file. kUnchecked: it
// cannot be opened, or the system does not tell its final path (under Wine
// none past about 260 characters).
EntryKind OpenEntry(const std::wstring& folderFinal, const std::wstring& name, DWORD access, FileHandle* handle);

// The final path ("\\?\C:\...") of the folder at the full path `path`, or,
// for one not made yet, that of the nearest folder above it that is there
// with the rest of `path` after it; empty when it cannot be told.
std::wstring FinalFolderPath(const std::wstring& path);

// The first entry in the folder at `folder` (a full path) and below it that
// is no real folder or file (`where`, relative to it, with `kind`), walked
// at most `maxDepth` folders deep and `maxEntries` entries in all; false
// when there is none. A folder that is too deep or holds too many entries
// counts as kUnchecked.
bool FindUnrealEntry(const std::wstring& folder, int maxDepth, size_t maxEntries, std::wstring* where, EntryKind* kind);

// The same path, or one inside it ("\\?\C:\a" holds "\\?\C:\a\b"), case
// ignored as the file system ignores it.
bool SameOrInsidePath(const std::wstring& inner, const std::wstring& outer);
