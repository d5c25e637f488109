// Version ordering, and the pieces of a version text it reads, for the
// checker to say how the launcher reads a version.
#pragma once

#include <stddef.h>

// Negative when the installed version is older than the setup version, 0
// when they count as the same, positive when it is newer; only the sign
// counts. Shows nothing, cannot fail. (compare_version.cpp)
int CompareVersion(const wchar_t* installed, const wchar_t* setup);

// A piece of a version text, in place.
struct VersionSpan {
    const wchar_t* p;
    size_t n;
};

// The fields as the comparison cuts them: at the dots, at most four, the
// fourth running to the fourth dot. Answers how many fields the text
// reaches (the empty text has one).
int SplitVersionFields(const wchar_t* text, VersionSpan (&fields)[4]);

// What a field of the first three counts as: the value _wtoi gives (white
// space, a sign, the leading ASCII digits), saturated. `digitsEnd` (if
// given) receives where its leading digits end within the field.
long long VersionFieldValue(VersionSpan field, size_t* digitsEnd = nullptr);
