/*
 * Finds the dialog windows on the desktop and reads their texts and buttons afresh on each call,
 * keeping nothing in between. The handles from ShownBoxes can belong to another process, so a box
 * may close before ReadBox reaches it; its texts and its button list then come back empty.
 */
#include "box_text.h"

namespace box_text {

namespace {

struct Search {
    DWORD processId;
    std::vector<HWND> boxes;
};

BOOL CALLBACK CollectBox(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    if (!IsWindowVisible(window)) return TRUE;
    if (search->processId) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != search->processId) return TRUE;
    }
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (lstrcmpW(className, L"#32770") == 0) search->boxes.push_back(window);
    return TRUE;
}

}  // namespace

std::wstring WindowText(HWND window) {
    if (!window) return std::wstring();
    const int length = GetWindowTextLengthW(window);
    // One character more than the length, for the terminator: a text of 5 needs a buffer of 6.
    // GetWindowTextW counts the terminator in its limit but not in its result, so the resize below
    // cuts it off again.
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    const int got = GetWindowTextW(window, &text[0], length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

std::vector<HWND> ShownBoxes(DWORD processId) {
    Search search = {processId, {}};
    EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&search));
    return search.boxes;
}

HWND ShownButton(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    return button && IsWindowVisible(button) ? button : NULL;
}

BoxTexts ReadBox(HWND box) {
    BoxTexts texts;
    texts.caption = WindowText(box);
    texts.text = WindowText(GetDlgItem(box, 0xFFFF));
    for (int id : {IDOK, IDYES, IDNO, IDCANCEL}) {
        HWND button = ShownButton(box, id);
        if (!button) continue;
        const bool isDefault = (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        texts.buttons.push_back({id, button, isDefault, WindowText(button)});
    }
    return texts;
}

}  // namespace box_text
