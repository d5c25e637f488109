// The error box both programs show: "Upgrade error. [0x%08x]" in a modal
// box with OK and the error icon. Only each program's entry shows it
// (launcher::ErrCodeBox, helper::ErrCodeBox): the launcher takes the caption
// from its string table and traces the text first, the helper uses the
// fixed product title and traces nothing.
#pragma once

#include "error_codes.h"

#include <stddef.h>

const size_t kErrorTextCapacity = 260;

// "Upgrade error. [0x%08x]": eight lower-case hexadecimal digits.
void FormatErrorText(wchar_t (&text)[kErrorTextCapacity], ErrorCode code);

// MB_OK | MB_ICONERROR
const unsigned int kErrorBoxType = 0x10;
