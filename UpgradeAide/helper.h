// The upgrade helper's routines.
#pragma once

#include "error_codes.h"

#include <stddef.h>

const size_t kPathCapacity = 260;
const size_t kSwitchCapacity = 16;

// helper_main.cpp: the arguments after the program name; answers the exit code.
int HelperMain(int argc, const wchar_t* const* argv);

// leftover_removal.cpp
int UnInstMOXIFiles(const wchar_t* setupFolder);
int GetSettingFile(const wchar_t* setupFolder, const wchar_t* deleteList, char* path, size_t capacity);

// runonce_registration.cpp
int RegistRunOnce(const wchar_t* setupFolder, int silent);
// What would stop RegistRunOnce on this machine, checked before anything is
// removed: the code of its box (a missing installer, a RunOnce key that
// cannot be opened for writing), or 0. Shows nothing, traces nothing.
ErrorCode RegistrationBlocker(const wchar_t* setupFolder);
