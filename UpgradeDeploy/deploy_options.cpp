#include "deploy.h"

#include "bounded_text.h"

namespace {

// No option or value is longer; a longer word is none of them.
const size_t kWordCapacity = 40;
const unsigned kMaxWords = 6;

// The next word of `*text` (runs of white space separate words) into
// `word`; false at the end, or for a word that does not fit.
bool NextWord(const wchar_t** text, wchar_t (&word)[kWordCapacity], bool* tooLong) {
    const wchar_t* p = *text;
    while (*p && IsWhiteSpace(*p)) ++p;
    size_t length = 0;
    while (p[length] && !IsWhiteSpace(p[length])) ++length;
    *text = p + length;
    *tooLong = length >= kWordCapacity;
    if (length == 0 || *tooLong) return false;
    for (size_t i = 0; i < length; ++i) word[i] = p[i];
    word[length] = 0;
    return true;
}

bool Is(const wchar_t* word, const wchar_t* option) { return CompareNoCaseAscii(word, option) == 0; }

// 1 to kMaxTimeLimitSeconds, in decimal digits alone.
bool ReadSeconds(const wchar_t* word, unsigned* seconds) {
    unsigned value = 0;
    if (!word[0]) return false;
    for (const wchar_t* p = word; *p; ++p) {
        if (*p < L'0' || *p > L'9') return false;
        value = value * 10 + static_cast<unsigned>(*p - L'0');
        if (value > kMaxTimeLimitSeconds) return false;
    }
    *seconds = value;
    return value >= 1;
}

}  // namespace

bool ReadDeployOptions(const wchar_t* commandText, DeployOptions* options) {
    *options = DeployOptions();
    wchar_t words[kMaxWords][kWordCapacity] = {};
    unsigned count = 0;
    const wchar_t* rest = commandText ? commandText : L"";
    for (;;) {
        bool tooLong = false;
        wchar_t word[kWordCapacity] = {};
        if (!NextWord(&rest, word, &tooLong)) {
            if (tooLong) return false;
            break;
        }
        if (count == kMaxWords) return false;
        static_cast<void>(CopyText(words[count++], word));  // the same capacity
    }

    bool commandGiven = false, limitGiven = false;
    for (unsigned i = 0; i < count; ++i) {
        const wchar_t* word = words[i];
        if (Is(word, L"--time-limit")) {
            if (limitGiven || i + 1 == count || !ReadSeconds(words[i + 1], &options->timeLimitSeconds)) return false;
            limitGiven = true;
            ++i;
            continue;
        }
        if (commandGiven) return false;
        commandGiven = true;
        if (Is(word, L"--finish")) {
            options->command = DeployCommand::kFinish;
        } else if (Is(word, L"--help") || Is(word, L"/?")) {
            options->command = DeployCommand::kHelp;
        } else if (Is(word, L"--detect")) {
            options->command = DeployCommand::kDetect;
            if (i + 1 < count && !(words[i + 1][0] == L'-' && words[i + 1][1] == L'-')) {
                // The version as the launcher normalises it: "v1.0.14" is 1.0.14.
                NormaliseVersion(words[i + 1], options->detectVersion);
                if (!options->detectVersion[0]) return false;
                ++i;
            }
        } else {
            return false;
        }
    }
    // A detection reads and writes nothing that a time limit could bound.
    return !(limitGiven && (options->command == DeployCommand::kDetect || options->command == DeployCommand::kHelp));
}
