// The switch both programs take: "/S" (silent), "/D" (debug) or "/SD"
// (both), compared whole and without regard to the case of ASCII letters,
// in that order. The launcher hands the same switch on to its batch file.
#pragma once

// True for one of the three, with the two modes set from it; false (and
// the modes untouched) for any other text.
bool ReadSwitch(const wchar_t* text, int* silent, int* debug);
