// The launcher's boxes: every one under the caption of message 103.
#include "launcher.h"

#include "error_box.h"
#include "message_text.h"
#include "system_dlls.h"

int ShowLauncherBox(const wchar_t* text, unsigned int type) {
    MessageText caption;
    LoadMessage(kMsgProductTitle, &caption);
    return sys::MessageBoxW(NULL, text, caption.c_str(), type);
}

void ErrMsgBox(const wchar_t* text) { ShowLauncherBox(text, kErrorBoxType); }

void launcher::ErrCodeBox(ErrorCode code) {
    wchar_t text[kErrorTextCapacity];
    FormatErrorText(text, code);
    DebugLog(L"%s\n", text);  // in the log before the box is shown
    ErrMsgBox(text);
}

void ShowMessage(unsigned int id, const wchar_t* arg, bool argCut) {
    MessageText message;
    LoadMessage(id, &message);
    wchar_t text[kMessageCapacity];
    // Without an argument the message is one, never a format.
    if (arg)
        FillMessage(text, message.c_str(), arg, argCut);
    else
        FillMessage(text, L"%s", message.c_str(), false);
    ErrMsgBox(text);
}

bool AgreesToReboot() {
    MessageText question;
    LoadMessage(kMsgConfirmReboot, &question);
    return ShowLauncherBox(question.c_str(), MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2) != IDNO;
}
