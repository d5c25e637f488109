// The launcher's boxes: caption from message 103, error text traced first.
#include "error_box.h"

#include "debug_trace.h"
#include "message_text.h"

#include "system_dlls.h"

void ErrMsgBox(const wchar_t* text) {
    MessageText caption;
    LoadMessage(kMsgProductTitle, &caption);
    sys::MessageBoxW(NULL, text, caption.c_str(), kErrorBoxType);
}

void ErrCodeBox(ErrorCode code) {
    wchar_t text[kErrorTextCapacity];
    FormatErrorText(text, code);
    DebugLog(L"%s\n", text);
    ErrMsgBox(text);
}
