// The helper's error box: fixed caption, whatever the user's language, and
// no trace line.
#include "error_box.h"
#include "helper.h"
#include "system_dlls.h"

void helper::ErrCodeBox(ErrorCode code) {
    wchar_t text[kErrorTextCapacity];
    FormatErrorText(text, code);
    sys::MessageBoxW(NULL, text, L"KORVELL Tessaline", kErrorBoxType);
}
