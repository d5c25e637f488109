#include "debug_trace.h"

#include "bounded_text.h"
#include "scoped_handles.h"

int gbDebug = 0;

int WriteTraceLine(HANDLE out, const wchar_t* line) { return WriteTextLine(out, line, CP_ACP); }

int WriteTextLine(HANDLE out, const wchar_t* line, UINT codePage) {
    if (out == NULL || out == INVALID_HANDLE_VALUE) return 0;
    const size_t length = TextLength(line);
    if (length >= kTraceLineCapacity) return 0;

    // Up to three bytes a character (UTF-8 as the ANSI code page), and room
    // for a CR before every line break; on the heap, so that no frame of the
    // programs outgrows a page of the stack.
    const size_t convertedSize = 3 * kTraceLineCapacity;
    HeapBlock block(3 * convertedSize);
    if (!block.valid()) return 0;
    char* const converted = static_cast<char*>(block.get());
    char* const bytes = converted + convertedSize;
    int count = 0;
    if (length > 0) {
        const bool utf8 = codePage == CP_UTF8 || (codePage == CP_ACP && GetACP() == CP_UTF8);
        count = WideCharToMultiByte(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, line, static_cast<int>(length),
                                    converted, static_cast<int>(convertedSize), utf8 ? NULL : "?", NULL);
        if (count <= 0) return 0;
    }
    // A line break byte is never part of a double-byte character.
    DWORD total = 0;
    for (int i = 0; i < count; ++i) {
        if (converted[i] == '\n') bytes[total++] = '\r';
        bytes[total++] = converted[i];
    }
    DWORD written = 0;
    if (!WriteFile(out, bytes, total, &written, NULL) || written != total) return 0;
    return static_cast<int>(length);
}
