// The box robot: finds the message boxes of one process, reads them as a
// user sees them and answers them.
#include "bench.h"

#include "box_icons.h"
#include "box_text.h"

#include <algorithm>
#include <map>

namespace bench {

namespace {

const DWORD kPollMs = 50;
const DWORD kPaintWaitMs = 2000;  // for the icon to be painted
const DWORD kReanswerMs = 1000;   // a box still there after its answer gets it again

BOOL CALLBACK FindIconControl(HWND child, LPARAM param) {
    wchar_t className[16] = {};
    GetClassNameW(child, className, 16);
    LONG style = GetWindowLongW(child, GWL_STYLE);
    if (lstrcmpiW(className, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child)) {
        *reinterpret_cast<HWND*>(param) = child;
        return FALSE;
    }
    return TRUE;
}

int AnswerButton(Answer answer) {
    switch (answer) {
    case Answer::Yes: return IDYES;
    case Answer::No: return IDNO;
    default: return IDOK;
    }
}

}  // namespace

struct BoxRobot::State {
    DWORD processId;
    std::vector<Answer> answers;
    std::function<void(const Box&)> shown;
    size_t nextAnswer = 0;
    std::vector<Box> boxes;
    // Boxes answered and not yet gone: the button, and when it was pressed.
    std::map<HWND, std::pair<int, DWORD>> answered;
    IconReferences icons;
    HANDLE stop = NULL;
    HANDLE thread = NULL;
    bool finished = false;

    void Look();
    Icon ReadIcon(HWND box);
    void Press(HWND box, int id);
    static DWORD WINAPI Watch(LPVOID param);
};

Icon BoxRobot::State::ReadIcon(HWND box) {
    HWND control = NULL;
    EnumChildWindows(box, FindIconControl, reinterpret_cast<LPARAM>(&control));
    if (!control) return Icon::None;
    // The handle is the other process's, but whether there is one at all
    // tells a box without icon (Wine keeps the empty control).
    DWORD_PTR handle = 0;
    if (!SendMessageTimeoutW(control, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &handle) || !handle) return Icon::None;
    // Only what is on the screen has pixels: a box too wide for the screen
    // is centred with its icon off it.
    RECT iconRect, boxRect;
    GetWindowRect(control, &iconRect);
    GetWindowRect(box, &boxRect);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    int dx = 0, dy = 0;
    if (iconRect.left < 0 || iconRect.right > screenWidth) dx = -boxRect.left;
    if (iconRect.top < 0 || iconRect.bottom > screenHeight) dy = -boxRect.top;
    if (dx || dy)
        SetWindowPos(box, NULL, boxRect.left + dx, boxRect.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT area;
    GetClientRect(control, &area);
    // Until the box has been painted its pixels match nothing: look again.
    DWORD start = GetTickCount();
    IconMatch match;
    do {
        match = icons.Classify(box, control, area.right, area.bottom);
        if (match.icon != Icon::Unknown) break;
        Sleep(25);
    } while (GetTickCount() - start < kPaintWaitMs);
    return match.icon;
}

void BoxRobot::State::Press(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    DWORD_PTR ignored;
    if (button) SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
    answered[box] = std::make_pair(id, GetTickCount());
}

void BoxRobot::State::Look() {
    for (auto it = answered.begin(); it != answered.end();) {
        if (!IsWindow(it->first) || !IsWindowVisible(it->first)) {
            it = answered.erase(it);
            continue;
        }
        if (GetTickCount() - it->second.second >= kReanswerMs) {
            // The click did not close it: say it the way the dialog hears it.
            PostMessageW(it->first, WM_COMMAND, MAKEWPARAM(it->second.first, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(it->first, it->second.first)));
            it->second.second = GetTickCount();
        }
        ++it;
    }

    for (HWND window : box_text::ShownBoxes(processId)) {
        if (answered.count(window)) continue;
        const box_text::BoxTexts texts = box_text::ReadBox(window);
        Box box;
        box.caption = texts.caption;
        box.text = texts.text;
        for (const box_text::Button& button : texts.buttons) {
            bool& present = button.id == IDOK    ? box.ok
                            : button.id == IDYES ? box.yes
                            : button.id == IDNO  ? box.no
                                                 : box.cancel;
            present = true;
            if (button.isDefault) box.defaultButton = button.id;
        }
        box.icon = ReadIcon(window);

        int id;
        if (nextAnswer < answers.size()) {
            id = AnswerButton(answers[nextAnswer++]);
        } else {
            box.expected = false;
            id = 0;
        }
        // Beyond the list, or an answer the box does not offer: close it all
        // the same, so that nothing hangs; the record shows what it offered.
        if (!id || !box_text::ShownButton(window, id)) id = box.ok ? IDOK : box.no ? IDNO : IDCANCEL;
        boxes.push_back(box);
        if (shown) shown(box);
        Press(window, id);
    }
}

DWORD WINAPI BoxRobot::State::Watch(LPVOID param) {
    auto* state = static_cast<State*>(param);
    while (WaitForSingleObject(state->stop, kPollMs) == WAIT_TIMEOUT) state->Look();
    state->Look();  // a last look
    return 0;
}

BoxRobot::BoxRobot(DWORD processId, std::vector<Answer> answers, std::function<void(const Box&)> shown)
    : state_(new State) {
    state_->processId = processId;
    state_->answers = std::move(answers);
    state_->shown = std::move(shown);
    state_->stop = CreateEventW(NULL, TRUE, FALSE, NULL);
    state_->thread = CreateThread(NULL, 0, State::Watch, state_, 0, NULL);
}

std::vector<Box> BoxRobot::Finish() {
    if (!state_->finished) {
        state_->finished = true;
        SetEvent(state_->stop);
        WaitForSingleObject(state_->thread, INFINITE);
    }
    return state_->boxes;
}

BoxRobot::~BoxRobot() {
    Finish();
    CloseHandle(state_->thread);
    CloseHandle(state_->stop);
    delete state_;
}

}  // namespace bench
