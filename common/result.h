// The one way out of every routine that can fail, as mini_installer's
// ProcessExitResult: the project's error code, which the program's entry
// shows in its box, and the Windows error of the call that failed, kept for
// whoever records the outcome (no box or trace line shows it).
#pragma once

#include "error_codes.h"

#include <windows.h>

struct [[nodiscard]] Result {
    ErrorCode code;      // 0: the routine did its work
    DWORD windowsError;  // GetLastError(), a registry status or the shell's answer; 0 when no call failed

    bool ok() const { return code == 0; }
};

inline Result Done() { return Result{0, 0}; }
// A failure that no call of the system's reported (a path that does not fit,
// a file that is not there as a program file).
inline Result Fail(ErrorCode code, DWORD windowsError = 0) { return Result{code, windowsError}; }
// A failure that the call just made reported through GetLastError.
inline Result FailWithLastError(ErrorCode code) { return Result{code, GetLastError()}; }
