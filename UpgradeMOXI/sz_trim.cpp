#include "launcher.h"

#include "bounded_text.h"

wchar_t* szTrim(wchar_t* text) {
    wchar_t* end = text;
    for (wchar_t* p = text; *p; ++p)
        if (!IsWhiteSpace(*p)) end = p + 1;
    *end = 0;
    wchar_t* start = text;
    while (*start && IsWhiteSpace(*start)) ++start;
    if (start != text) {
        wchar_t* to = text;
        while ((*to++ = *start++) != 0) {}
    }
    return text;
}
