// Hardware family and the maker's folders under Program Files.
// These routines show nothing and trace nothing; callers decide what a 0 means.
#pragma once

#include <stddef.h>

const int kFamilyA = 0;
const int kFamilyB = 1;

void GetODMorOEM(int* family);

// 1 when something (folder or file) exists at <Program Files>\KORVELL\<name>.
// The narrow path is in `path` when the answer is 1. A path that does not fit
// `capacity`, or that the system's ANSI code page cannot hold exactly,
// answers 0.
int GetTargetPath(const wchar_t* name, char* path, size_t capacity);

// <Program Files>\KORVELL\<name> as the system's wide text, whether or not
// anything is there; false when the folder is unknown or the path does not
// fit. The probes narrow it; the launcher's trace shows it.
bool ComposeMakerPath(const wchar_t* name, wchar_t* path, size_t capacity);

// As GetTargetPath, with the narrow path widened again into `path`. On 0 the
// buffer is left exactly as it was.
int GetTargetPathW(const wchar_t* name, wchar_t* path, size_t capacity);

extern const wchar_t kPackageFolderName[];  // "KORVELLTessaline"
