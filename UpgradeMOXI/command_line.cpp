#include "launcher.h"

#include "bounded_text.h"
#include "command_switch.h"
#include "debug_trace.h"
#include "message_text.h"

const wchar_t* CutCommandLine(const wchar_t* p) {
    if (!p) return L"";
    bool quoted = false;
    for (; *p; ++p) {
        if (*p == L'"')
            quoted = !quoted;
        else if (*p <= L' ' && !quoted)
            break;
    }
    while (*p >= 1 && *p <= L' ') ++p;
    return p;
}

namespace {

wchar_t* FindSpace(wchar_t* text) {
    for (; *text; ++text)
        if (*text == L' ') return text;
    return 0;
}

}  // namespace

unsigned ParseCommandLine(const wchar_t* commandLine, CommandLine* parsed) {
    parsed->silent = 0;
    gbDebug = 0;
    if (!commandLine) return 0;

    // Trimmed first, so that blanks around a switch never make it too long.
    while (*commandLine && IsWhiteSpace(*commandLine)) ++commandLine;
    size_t length = 0;
    for (size_t i = 0; commandLine[i]; ++i)
        if (!IsWhiteSpace(commandLine[i])) length = i + 1;

    wchar_t* const line = parsed->text;
    // A longer text can be no switch; what fits is shown, marked as cut.
    const bool cut = length >= kPathCapacity;
    if (cut) length = kPathCapacity - 1;
    for (size_t i = 0; i < length; ++i) line[i] = commandLine[i];
    line[length] = 0;
    szTrim(line);
    if (!line[0]) return 0;

    parsed->argumentCut = cut;
    if (wchar_t* firstSpace = FindSpace(line)) {
        for (wchar_t* space = firstSpace; space; space = FindSpace(space + 1)) szTrim(space + 1);
        parsed->argument = firstSpace + 1;
        return kMsgTooManyParameters;
    }
    if (!cut && ReadSwitch(line, &parsed->silent, &gbDebug)) return 0;
    parsed->argument = line;
    return kMsgInvalidSwitch;
}
