// A file that an elevated program appends to in a folder of its own: the
// launcher's log beside it, the deployment runner's log.
#pragma once

#include "scoped_handles.h"

#include <windows.h>

// Opens <folder path>\<name> for appending, or creates it where nothing has
// that name, and answers it only when it is a plain file with a single name
// on disk that the system resolves to that very name in the folder held
// open as `folder`: never a link, nothing made through one, never a second
// name of another file. `path` is the file's whole path. A link is opened
// as itself where the system can; where it cannot (Wine shows a Unix
// symbolic link as the file it points to), the final path tells it.
// No handle otherwise.
FileHandle OpenPlainFileToAppend(HANDLE folder, const wchar_t* path, const wchar_t* name);
