// The hardware families, as the machine probe tells them and the upgrade
// plan speaks of them.
#pragma once

const int kFamilyA = 0;
const int kFamilyB = 1;
// A family that has not been read (it is read only where it matters).
const int kFamilyNotRead = -1;
