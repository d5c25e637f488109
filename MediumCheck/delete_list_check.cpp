// The delete lists, read and judged with the reference removal library's
// own reading (Purgekit/delete_list.h): the checker refuses a name exactly
// when the library would.
#include "delete_list.h"
#include "medium_check.h"
#include "medium_files.h"

#include <windows.h>

namespace {

// Each list's refused names are reported one by one up to this many, then
// counted.
const int kReportedNames = 20;
// How much of a line a report shows.
const int kShownCharacters = 60;

std::wstring Widen(const char* ascii) { return std::wstring(ascii, ascii + lstrlenA(ascii)); }

const wchar_t* EncodingName(purgekit::ListEncoding encoding, bool marked) {
    switch (encoding) {
    case purgekit::kListUtf8: return L"UTF-8";
    case purgekit::kListUtf16BE: return L"UTF-16BE";
    case purgekit::kListUtf16LE: return marked ? L"UTF-16LE" : L"UTF-16LE without a byte order mark";
    default: return L"this PC's ANSI code page";
    }
}

// "\"<the line>\"", cut lines with their length.
std::wstring Shown(const purgekit::DeleteList& list, const purgekit::ListLine& line) {
    wchar_t text[kShownCharacters + 1];
    int whole = purgekit::ListLineText(list, line, text, kShownCharacters + 1);
    if (whole <= kShownCharacters) return L"\"" + std::wstring(text) + L"\"";
    return L"\"" + std::wstring(text) + L"...\" (" + std::to_wstring(whole) + L" characters)";
}

bool HoldsNonAscii(const purgekit::DeleteList& list, const purgekit::ListLine& line) {
    for (DWORD i = line.first; i < line.end; ++i)
        if (purgekit::ListUnit(list, i) >= 0x80) return true;
    return false;
}

}  // namespace

void CheckListNames(const std::wstring& path, const wchar_t* name, Report& report) {
    const std::wstring shown = std::wstring(kUpgradeFolderName) + L"\\" + name;
    purgekit::ListFile file;
    const char* refusal = file.Read(path.c_str());
    if (refusal == purgekit::kListUnreadable) {
        report.Error("delete-list", shown + L": cannot be read");
        return;
    }
    purgekit::DeleteList list;
    if (!refusal) refusal = purgekit::DecodeList(file.bytes(), file.size(), &list);
    if (refusal) {
        report.Waivable(Finding::kError, "delete-list-refused",
                        shown + L": " + Widen(refusal) +
                            L": the reference removal library refuses the whole list and removes nothing with it "
                            L"(save it as ANSI, UTF-8 or UTF-16 with a byte order mark, at most 1 MiB)");
        return;
    }

    purgekit::ListCursor cursor = {0, 0};
    purgekit::ListLine line;
    int names = 0, refused = 0;
    DWORD firstNonAscii = 0, firstUnreported = 0;
    while (purgekit::NextListLine(list, &cursor, &line)) {
        ++names;
        wchar_t decoded[purgekit::kNameCapacity];
        const char* why = purgekit::ListedName(list, line, decoded);
        // Only ANSI names depend on the PC; UTF-8 and UTF-16 read alike on all.
        if (!firstNonAscii && list.encoding == purgekit::kListAnsi && HoldsNonAscii(list, line))
            firstNonAscii = line.number;
        if (!why) continue;
        if (++refused <= kReportedNames)
            report.Waivable(Finding::kError, "delete-list-names",
                            shown + L" line " + std::to_wstring(line.number) + L": " + Shown(list, line) +
                                L" is not a plain file name (" + Widen(why) +
                                L"): the reference removal library refuses it, and the file stays");
        else if (!firstUnreported)
            firstUnreported = line.number;
    }
    if (firstUnreported)
        report.Waivable(Finding::kError, "delete-list-names",
                        shown + L": " + std::to_wstring(refused - kReportedNames) +
                            L" more names the reference removal library refuses, from line " +
                            std::to_wstring(firstUnreported) + L" on");
    if (firstNonAscii)
        report.Waivable(Finding::kError, "delete-list-names",
                        shown + L" line " + std::to_wstring(firstNonAscii) +
                            L": names outside ASCII, which PCs of other code pages read as other names, so that "
                            L"those files stay there (a list in UTF-8 with a byte order mark reads the same "
                            L"everywhere)");
    report.Ok("delete-list", shown + L": " + std::to_wstring(names) + (names == 1 ? L" name" : L" names") +
                                 L", read as " + EncodingName(list.encoding, list.text != file.bytes()));
}
