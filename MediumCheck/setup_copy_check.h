// The checker's view of the helper's setup copy.
#pragma once

#include "medium_check.h"

// What the helper will copy before anything is removed, and what it leaves
// out at a drive root; what stops it: a link in the setup folder (error),
// what its bounds refuse or what cannot be read (error); a copy too large
// for the space usually free on a system drive, and sparse or compressed
// files, which the copy writes whole (warnings). (setup_copy_check.cpp)
void CheckSetupCopy(const MediumFacts& facts, Report& report);
