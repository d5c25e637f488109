#include "launcher.h"

#include "bounded_text.h"

void NormaliseVersion(wchar_t* text, wchar_t (&version)[kVersionCapacity]) {
    szTrim(text);
    const wchar_t* start = text;
    while (*start && *start != L'.' && !(*start >= L'0' && *start <= L'9')) ++start;
    // Both callers hand texts of at most 31 characters; a longer rest would
    // come out empty, never cut.
    CopyText(version, kVersionCapacity, start);
}

const wchar_t* const kStagingVersions[2] = {L"1.0.11", L"1.0.12"};

bool IsStagingVersion(const wchar_t* installed) {
    for (const wchar_t* version : kStagingVersions)
        if (TextEquals(installed, version)) return true;
    return false;
}
