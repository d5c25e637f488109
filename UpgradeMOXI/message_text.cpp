#include "message_text.h"

#include <windows.h>

#include <utility>

bool MessageText::Assign(const wchar_t* units, size_t count) {
    HeapBlock fresh((count + 1) * sizeof(wchar_t));  // zeroed: the terminator is there
    if (!fresh.valid()) return false;
    wchar_t* text = static_cast<wchar_t*>(fresh.get());
    for (size_t i = 0; i < count; ++i) text[i] = units[i];
    block_ = std::move(fresh);
    length_ = count;
    return true;
}

namespace {

// Walks a string-table block to entry `index`: each entry is a 16-bit length
// followed by that many code units. Null when the block ends first or the
// entry is empty.
const WCHAR* FindEntry(HRSRC found, unsigned int index, WORD* length) {
    HGLOBAL loaded = LoadResource(NULL, found);
    const WCHAR* p = loaded ? static_cast<const WCHAR*>(LockResource(loaded)) : NULL;
    if (!p) return NULL;
    const WCHAR* end = p + SizeofResource(NULL, found) / sizeof(WCHAR);
    for (unsigned int i = 0; i < index; ++i) {
        if (p >= end) return NULL;
        p += 1 + *p;
    }
    if (p >= end || *p == 0 || p + 1 + *p > end) return NULL;
    *length = *p;
    return p + 1;
}

}  // namespace

void LoadMessage(unsigned int id, MessageText* out) {
    out->Assign(L"", 0);
    const WCHAR* block = MAKEINTRESOURCEW(id / 16 + 1);
    HRSRC found =
        FindResourceExW(NULL, reinterpret_cast<LPCWSTR>(RT_STRING), block, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    WORD length = 0;
    if (!found || !FindEntry(found, id % 16, &length)) return;
    // The text itself is taken from the block the platform picks for a plain
    // lookup, which for a neutral request is the same language.
    found = FindResourceW(NULL, block, reinterpret_cast<LPCWSTR>(RT_STRING));
    const WCHAR* text = found ? FindEntry(found, id % 16, &length) : NULL;
    if (text) out->Assign(text, length);
}

void FillMessage(WideBuffer buffer, const wchar_t* message, const wchar_t* arg, bool argCut) {
    wchar_t* const dst = buffer.data();
    const size_t cap = buffer.capacity();
    if (cap == 0) return;
    static const wchar_t kCutMark[] = L"...";
    size_t before = 0;
    while (message[before] && !(message[before] == L'%' && message[before + 1] == L's')) ++before;
    const wchar_t* after = message[before] ? message + before + 2 : message + before;
    size_t afterLen = 0;
    while (after[afterLen]) ++afterLen;
    size_t argLen = 0;
    while (arg[argLen]) ++argLen;
    const bool hasPlaceholder = message[before] != 0;
    if (!hasPlaceholder) argLen = 0;

    size_t room = cap - 1;
    size_t len = 0;
    for (size_t i = 0; i < before && len < room; ++i) dst[len++] = message[i];
    if (hasPlaceholder) {
        bool cut = argCut;
        size_t keep = argLen;
        size_t left = room > len + afterLen ? room - len - afterLen : 0;
        if (keep > left) {
            keep = left;
            cut = true;
        }
        if (cut) keep = keep + 3 <= left ? keep : (left >= 3 ? left - 3 : 0);
        for (size_t i = 0; i < keep; ++i) dst[len++] = arg[i];
        for (size_t i = 0; cut && i < 3 && len < room; ++i) dst[len++] = kCutMark[i];
    }
    for (size_t i = 0; i < afterLen && len < room; ++i) dst[len++] = after[i];
    dst[len] = 0;
}
