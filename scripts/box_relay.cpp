// Relays the message boxes of a Wine machine to the sample run, which shows
// them in the terminal: nobody can see a box on the machine's own X display.
//
//   box_relay.exe FOLDER NAME...
//
// Watches for shown boxes (#32770) of the processes named NAME (image name
// without ".exe"), one at a time, and talks with the script through files
// in FOLDER:
//   box      written when a box shows, as UTF-8: "box <handle>", "from
//            <image>", "buttons <ok yes no cancel; the default one with a
//            *>", "caption <caption>", then its text
//   answer   written by the script: ok, yes or no; the button is pressed
//   done     written after the press, box removed: "closed", "open" (the
//            box stayed) or "gone" (it had closed before the press)
//   stop     written by the script: the relay ends
//
// It runs for the whole sample run, started before the machine's logon:
// under Wine 8 a 32-bit program started while wineboot -r runs a RunOnce
// command waits until wineboot is done, and so would a relay started then.
// Built by scripts/run-sample.sh with the cross compiler, with the bench's
// box reader (tests/bench/box_text.cpp); no part of the medium.
#include "box_text.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <set>
#include <string>
#include <vector>

namespace {

const DWORD kPollMs = 50;

std::wstring g_folder;

std::wstring InFolder(const wchar_t* name) { return g_folder + L"\\" + name; }

bool Exists(const wchar_t* name) { return GetFileAttributesW(InFolder(name).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Written beside and renamed, so that the script never reads half a file.
void Publish(const wchar_t* name, const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), NULL, 0, NULL, NULL);
    std::string bytes(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], n, NULL, NULL);
    std::wstring fresh = InFolder(name) + L".new";
    HANDLE file = CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
    CloseHandle(file);
    MoveFileExW(fresh.c_str(), InFolder(name).c_str(), MOVEFILE_REPLACE_EXISTING);
}

// The first word of the file, lower case; empty when there is none.
std::wstring ReadWord(const wchar_t* name) {
    HANDLE file = CreateFileW(InFolder(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return std::wstring();
    char bytes[16] = {};
    DWORD got = 0;
    ReadFile(file, bytes, sizeof(bytes) - 1, &got, NULL);
    CloseHandle(file);
    std::wstring word;
    for (DWORD i = 0; i < got && bytes[i] > ' '; ++i)
        word += static_cast<wchar_t>(bytes[i] >= 'A' && bytes[i] <= 'Z' ? bytes[i] + 32 : bytes[i]);
    return word;
}

// Image name of a process without ".exe"; empty when it is gone.
std::wstring ImageName(DWORD processId) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return std::wstring();
    std::wstring name;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID != processId) continue;
        name = entry.szExeFile;
        size_t slash = name.find_last_of(L"\\/");
        if (slash != std::wstring::npos) name.erase(0, slash + 1);
        if (name.size() > 4 && lstrcmpiW(name.c_str() + name.size() - 4, L".exe") == 0) name.resize(name.size() - 4);
        break;
    }
    CloseHandle(snapshot);
    return name;
}

bool Shown(HWND box) { return IsWindow(box) && IsWindowVisible(box); }

// The first shown box of a process named in `names` that is not in
// `pressed`, with that name; NULL when there is none.
HWND NextBox(const std::vector<std::wstring>& names, const std::set<HWND>& pressed, std::wstring* image) {
    for (HWND box : box_text::ShownBoxes()) {
        if (pressed.count(box)) continue;
        DWORD owner = 0;
        GetWindowThreadProcessId(box, &owner);
        *image = ImageName(owner);
        for (const std::wstring& name : names)
            if (lstrcmpiW(name.c_str(), image->c_str()) == 0) return box;
    }
    return NULL;
}

// The word for a button in the box file and in an answer.
const wchar_t* ButtonWord(int id) {
    switch (id) {
    case IDYES: return L"yes";
    case IDNO: return L"no";
    case IDCANCEL: return L"cancel";
    default: return L"ok";
    }
}

std::wstring Describe(HWND box, const std::wstring& image) {
    // A box gets its text a moment after its window.
    box_text::BoxTexts texts;
    for (int i = 0; i < 40; ++i) {
        texts = box_text::ReadBox(box);
        if (!texts.text.empty()) break;
        Sleep(25);
    }
    std::wstring buttons;
    for (const box_text::Button& button : texts.buttons) {
        buttons += L" ";
        buttons += ButtonWord(button.id);
        if (button.isDefault) buttons += L"*";
    }
    wchar_t handle[24];
    wsprintfW(handle, L"%lu", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(box)));
    std::wstring plain;
    for (wchar_t c : texts.text)
        if (c != L'\r') plain += c;
    return L"box " + std::wstring(handle) + L"\nfrom " + image + L"\nbuttons" + buttons + L"\ncaption " +
           texts.caption + L"\n" + plain + L"\n";
}

// "closed", "open" or "gone".
const wchar_t* Press(HWND box, const std::wstring& answer) {
    if (!Shown(box)) return L"gone";
    int id = answer == L"yes" ? IDYES : answer == L"no" ? IDNO : IDOK;
    HWND button = box_text::ShownButton(box, id);
    if (!button) return L"open";
    DWORD_PTR ignored;
    SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
    for (int i = 0; i < 100; ++i) {
        if (!Shown(box)) return L"closed";
        Sleep(kPollMs);
        if (i == 20)  // the click did not reach it: say it the way the dialog hears it
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    }
    return L"open";
}

int Watch(const std::vector<std::wstring>& names) {
    std::set<HWND> pressed;  // until they are gone
    for (;;) {
        if (Exists(L"stop")) return 0;
        for (auto it = pressed.begin(); it != pressed.end();) it = Shown(*it) ? std::next(it) : pressed.erase(it);
        std::wstring image;
        HWND box = NextBox(names, pressed, &image);
        if (!box) {
            Sleep(kPollMs);
            continue;
        }
        Publish(L"box", Describe(box, image));
        std::wstring answer;
        while ((answer = ReadWord(L"answer")).empty()) {
            if (Exists(L"stop")) return 0;
            Sleep(kPollMs);
        }
        DeleteFileW(InFolder(L"answer").c_str());
        const wchar_t* result = Press(box, answer);
        pressed.insert(box);
        DeleteFileW(InFolder(L"box").c_str());
        Publish(L"done", result);
    }
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3) return 2;
    g_folder = argv[1];
    std::vector<std::wstring> names(argv + 2, argv + argc);
    return Watch(names);
}
