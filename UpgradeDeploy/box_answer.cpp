#include "deploy.h"

#include "bounded_text.h"
#include "error_box.h"

namespace {

// Both programs' boxes carry the product title as their caption.
const wchar_t kProgramsCaption[] = L"KORVELL Tessaline";

bool Shown(const BoxButtons& buttons, int id) { return id > 0 && id < 32 && (buttons.shown & (1u << id)); }

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

}  // namespace

ErrorCode ReadErrorText(const wchar_t* text) {
    // The digits are taken from where the programs' format puts them, and
    // the text must then be that format's text of the code, whole.
    const wchar_t* open = text;
    while (*open && *open != L'[') ++open;
    if (open[0] != L'[' || open[1] != L'0' || open[2] != L'x') return 0;
    ErrorCode code = 0;
    for (int i = 0; i < 8; ++i) {
        const int digit = HexDigit(open[3 + i]);
        if (digit < 0) return 0;
        code = (code << 4) | static_cast<ErrorCode>(digit);
    }
    wchar_t expected[kErrorTextCapacity];
    FormatErrorText(expected, code);
    return code != 0 && TextEquals(expected, text) ? code : 0;
}

BoxAnswer AnswerBox(const wchar_t* program, const wchar_t* caption, const wchar_t* text, const BoxButtons& buttons) {
    BoxAnswer answer;
    // The installer may carry the product title as its caption too.
    const bool programs =
        CompareNoCaseAscii(program, kLauncherExeName) == 0 || CompareNoCaseAscii(program, kHelperExeName) == 0;
    if (programs && TextEquals(caption, kProgramsCaption)) {
        answer.code = ReadErrorText(text);
        answer.kind = answer.code ? BoxKind::kProgramsError : BoxKind::kProgramsMessage;
    }
    // A person presses OK on the programs' boxes, which offer nothing else,
    // and Enter on any other: its default button.
    if (answer.kind != BoxKind::kOther && Shown(buttons, IDOK)) {
        answer.press = IDOK;
    } else if (Shown(buttons, buttons.defaultId)) {
        answer.press = buttons.defaultId;
    } else {
        const int fallbacks[] = {IDOK, IDCANCEL, IDNO, IDYES, IDABORT, IDRETRY, IDIGNORE, IDTRYAGAIN, IDCONTINUE};
        for (int id : fallbacks)
            if (!answer.press && Shown(buttons, id)) answer.press = id;
    }
    return answer;
}

const wchar_t* ButtonName(int id) {
    switch (id) {
    case IDOK: return L"OK";
    case IDCANCEL: return L"Cancel";
    case IDABORT: return L"Abort";
    case IDRETRY: return L"Retry";
    case IDIGNORE: return L"Ignore";
    case IDYES: return L"Yes";
    case IDNO: return L"No";
    case IDTRYAGAIN: return L"Try Again";
    case IDCONTINUE: return L"Continue";
    default: return L"none";
    }
}
