// The gallery's helper: finds the message box on the Wine desktop it runs
// on, so that the script can take its picture and close it.
//
//   box_shot wait MS   waits up to MS milliseconds for a box and for its
//                      painting, then prints four lines: its window rectangle
//                      "left top width height" in desktop pixels, its
//                      caption, its text and its buttons (UTF-8, line breaks
//                      of the text as \n); exit code 1 when none came
//   box_shot close     answers every box (No where there is one, else OK)
//                      and waits until they are gone
// Built by scripts/gallery.sh with the cross compiler, with the bench's box
// reader (tests/bench/box_text.cpp).
#include "box_text.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

void Print(const std::wstring& line) {
    std::wstring escaped;
    for (wchar_t c : line) {
        if (c == L'\n')
            escaped += L"\\n";
        else if (c != L'\r')
            escaped += c;
    }
    escaped += L'\n';
    int size = WideCharToMultiByte(CP_UTF8, 0, escaped.c_str(), static_cast<int>(escaped.size()), NULL, 0, NULL, NULL);
    std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, escaped.c_str(), static_cast<int>(escaped.size()), &bytes[0], size, NULL, NULL);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
}

int Wait(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    std::vector<HWND> boxes;
    while ((boxes = box_text::ShownBoxes()).empty()) {
        if (GetTickCount() - start > timeoutMs) return 1;
        Sleep(50);
    }
    HWND box = boxes[0];
    // Without a window manager no window ever gets the X input focus, so
    // Wine draws every box inactive (a grey title bar). Told that it is
    // active, the box draws its title bar as on a desktop.
    SetForegroundWindow(box);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(box, WM_NCACTIVATE, TRUE, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
    // Painting (the icon last) takes a moment after the window shows.
    Sleep(700);
    RedrawWindow(box, NULL, NULL, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(300);
    RECT r = {};
    GetWindowRect(box, &r);
    wchar_t rect[64];
    wsprintfW(rect, L"%d %d %d %d", r.left, r.top, r.right - r.left, r.bottom - r.top);
    Print(rect);
    const box_text::BoxTexts texts = box_text::ReadBox(box);
    Print(texts.caption);
    Print(texts.text);
    std::wstring buttons;
    for (const box_text::Button& button : texts.buttons) {
        if (!buttons.empty()) buttons += L" | ";
        buttons += button.label;
        if (button.isDefault) buttons += L" (default)";
    }
    Print(buttons);
    return 0;
}

int Close() {
    const DWORD start = GetTickCount();
    std::vector<HWND> boxes;
    while (!(boxes = box_text::ShownBoxes()).empty()) {
        if (GetTickCount() - start > 10000) return 1;
        for (HWND box : boxes) {
            HWND button = GetDlgItem(box, IDNO);
            if (!button) button = GetDlgItem(box, IDOK);
            DWORD_PTR ignored = 0;
            if (button) SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
        }
        Sleep(200);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && lstrcmpW(argv[1], L"wait") == 0) return Wait(static_cast<DWORD>(_wtoi(argv[2])));
    if (argc == 2 && lstrcmpW(argv[1], L"close") == 0) return Close();
    Print(L"usage: box_shot wait MS | box_shot close");
    return 2;
}
