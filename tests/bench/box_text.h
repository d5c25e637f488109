// What a message box says, read from its windows as a user reads it: its
// caption, its text and its buttons. Shared by the tools that watch boxes:
// the bench's robot (box_robot.cpp), the sample run's relay
// (scripts/box_relay.cpp) and the gallery's helper
// (scripts/gallery/box_shot.cpp). Plain Win32 and the C++ library, no
// GoogleTest: the scripts build it beside their tool with the cross
// compiler.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace box_text {

// A window's whole text; empty for no window.
std::wstring WindowText(HWND window);

// The visible message boxes (windows of the dialog class #32770) of the
// desktop, in EnumWindows order; those of one process when `processId` is
// not 0.
std::vector<HWND> ShownBoxes(DWORD processId = 0);

// Button `id` of a box when it is shown; NULL otherwise.
HWND ShownButton(HWND box, int id);

struct Button {
    int id;       // IDOK, IDYES, IDNO or IDCANCEL
    HWND window;  // the button itself
    bool isDefault;
    std::wstring label;
};

struct BoxTexts {
    std::wstring caption;
    std::wstring text;            // the static text, control 0xFFFF
    std::vector<Button> buttons;  // the shown ones: OK, Yes, No, Cancel in that order
};

// A box's texts as they are now (a box gets its text a moment after its
// window: an empty text may come later). The default button is the one
// with the style BS_DEFPUSHBUTTON: Wine answers DM_GETDEFID with IDOK for
// every box.
BoxTexts ReadBox(HWND box);

}  // namespace box_text
