// Error boxes. Each program links its own ErrCodeBox: the launcher takes the
// caption from its string table and traces the text first, the helper uses
// the fixed product title and traces nothing.
#pragma once

#include "error_codes.h"

#include <stddef.h>

const size_t kErrorTextCapacity = 260;

// "Upgrade error. [0x%08x]"
void FormatErrorText(wchar_t (&text)[kErrorTextCapacity], ErrorCode code);

void ErrCodeBox(ErrorCode code);

// Launcher only: shows a finished text with the caption of message 103.
void ErrMsgBox(const wchar_t* text);

// MB_OK | MB_ICONERROR
const unsigned int kErrorBoxType = 0x10;
