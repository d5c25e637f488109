// Hardware family and the maker's folders under Program Files.
// These routines show nothing and trace nothing; callers decide what a 0 means.
#pragma once

#include "bounded_text.h"
#include "hardware_family.h"

#include <stddef.h>

// The hardware family: family A (0) when only the device key KRV5802 opens
// for reading, else family B (1). Both keys are always tried; cannot fail.
void GetODMorOEM(int* family);

// An existence test (the routine keeps the name support staff know): 1
// when something (folder or file) exists at <Program Files>\KORVELL\<name>,
// tested by its narrow path. The narrow path is in `path` when the answer
// is 1. A path that does not fit `path`, or that the system's ANSI code
// page cannot hold exactly, answers 0.
int GetTargetPath(const wchar_t* name, NarrowBuffer path);

// <Program Files>\KORVELL\<name> as the system's wide text, whether or not
// anything is there; false when the folder is unknown or the path does not
// fit. The probes narrow it; the launcher's trace shows it.
[[nodiscard]] bool ComposeMakerPath(const wchar_t* name, WideBuffer path);

// The wide variant of GetTargetPath: it narrows the path and widens it
// again, so the answer is the very path that the narrow test found (the
// round trip is exact, see bounded_text.h). On 0 the buffer is left exactly
// as it was.
int GetTargetPathW(const wchar_t* name, WideBuffer path);

extern const wchar_t kPackageFolderName[];  // "KORVELLTessaline"
