// Seams of the launcher that only its tests reach; the launcher's other
// files use launcher.h.
#pragma once

// The fourth fields of two versions, with the sign convention of
// CompareVersion: a leading "32" or "64" dropped, the letters before the
// first digit (the prefix) compared case-blind, an empty prefix counting as
// newer, then the rest (the tail) as a number when both are all digits,
// else case-blind as text. (compare_version.cpp)
int CompareFourthField(const wchar_t* installedField, const wchar_t* setupField);

// 1 when every character is an ASCII digit (the empty text included).
int IsNumeric(const wchar_t* text);

// Whether a product GUID holds only characters of a product code: ASCII
// letters and digits, "{", "}", "-", "_" and ".". (product_guid.cpp)
bool IsSafeProductGuid(const wchar_t* productGuid);
