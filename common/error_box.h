// Error boxes. Each program links its own ErrCodeBox: the launcher takes the
// caption from its string table and traces the text first, the helper uses
// the fixed product title and traces nothing.
#pragma once

#include "error_codes.h"

#include <stddef.h>

const size_t kErrorTextCapacity = 260;

// "Upgrade error. [0x%08x]": eight lower-case hexadecimal digits.
void FormatErrorText(wchar_t (&text)[kErrorTextCapacity], ErrorCode code);

// Shows the error text of `code` in a modal box (OK, error icon, no owner
// window) and returns when the user has closed it; also in silent mode.
void ErrCodeBox(ErrorCode code);

// Shows the error box of `code` and answers 0, the failure answer of every
// routine that reports its own failure: `return FailWith(kErr...);`.
inline int FailWith(ErrorCode code) {
    ErrCodeBox(code);
    return 0;
}

// MB_OK | MB_ICONERROR
const unsigned int kErrorBoxType = 0x10;
