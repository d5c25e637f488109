// The helper's error box: fixed caption, whatever the user's language, and
// no trace line.
#include "error_box.h"

#include <windows.h>

void ErrCodeBox(ErrorCode code) {
    wchar_t text[kErrorTextCapacity];
    FormatErrorText(text, code);
    MessageBoxW(NULL, text, L"KORVELL Tessaline", kErrorBoxType);
}
