#include "deploy.h"

#include "bounded_text.h"
#include "scoped_handles.h"

TextValue ParseExactText(DWORD type, const BYTE* data, DWORD bytes, WideBuffer text) {
    wchar_t* const out = text.data();
    out[0] = 0;
    // Whole code units, at least the terminator, and room for all of them.
    if (type != REG_SZ || bytes < sizeof(wchar_t) || bytes % sizeof(wchar_t) != 0) return TextValue::kNotExact;
    const size_t units = bytes / sizeof(wchar_t);
    if (units > text.capacity()) return TextValue::kNotExact;
    for (size_t i = 0; i < units; ++i) {
        // Read byte by byte: registry data need not be aligned.
        const wchar_t unit = static_cast<wchar_t>(data[2 * i] | (data[2 * i + 1] << 8));
        const bool last = i + 1 == units;
        if ((unit == 0) != last) {
            out[0] = 0;
            return TextValue::kNotExact;
        }
        out[i] = unit;
    }
    return TextValue::kExact;
}

TextValue ReadExactText(const wchar_t* keyPath, const wchar_t* name, WideBuffer text) {
    text.data()[0] = 0;
    KeyHandle key;
    if (key.Open(HKEY_LOCAL_MACHINE, keyPath, KEY_QUERY_VALUE) != ERROR_SUCCESS) return TextValue::kMissing;
    // One unit more than the text may hold: a longer value then reads as
    // more than fits, never as a cut one.
    BYTE data[(kPathCapacity + 1) * sizeof(wchar_t)];
    DWORD type = 0, bytes = sizeof(data);
    const size_t room = (text.capacity() + 1) * sizeof(wchar_t);
    if (room < bytes) bytes = static_cast<DWORD>(room);
    const LSTATUS read = sys::RegQueryValueExW(key.get(), name, NULL, &type, data, &bytes);
    if (read == ERROR_FILE_NOT_FOUND) return TextValue::kMissing;
    if (read != ERROR_SUCCESS) return TextValue::kNotExact;
    return ParseExactText(type, data, bytes, text);
}

void ReadExactText(const wchar_t* key, const wchar_t* name, ExactText* value) {
    value->state = ReadExactText(key, name, value->text);
}
