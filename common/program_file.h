// The test for a program the launcher starts or the helper registers.
#pragma once

// Something exists at `path` (PathFileExistsW) and it is no folder: a
// folder named like the program would be opened by the shell, or
// registered, in its place, so it counts as missing.
bool ProgramFileExists(const wchar_t* path);
