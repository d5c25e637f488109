// Where the system says an open handle leads: the test every program makes
// before it trusts a path it opened (a link anywhere on the way resolves
// elsewhere).
#pragma once

#include "bounded_text.h"

#include <windows.h>

#include <stddef.h>

// The path the system resolves an open handle to ("\\?\C:\..."); false
// when it cannot tell or the path does not fit (under Wine it tells none
// past about 260 characters).
[[nodiscard]] bool FinalPathOf(HANDLE handle, WideBuffer path);

// The same path, case ignored as the file system ignores it; the counted
// form compares pieces of texts.
bool SamePath(const wchar_t* a, const wchar_t* b);
bool SamePath(const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength);
