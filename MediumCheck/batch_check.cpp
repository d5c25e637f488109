#include "batch_check.h"

#include "code_text.h"

#include "scoped_handles.h"

#include <windows.h>

namespace {

struct Variable {
    std::string name;   // lower case
    std::string value;  // as far as it could be followed
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = Lower(c);
    return lower;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool EndsWith(const std::string& text, const char* tail) {
    const std::string t = tail;
    return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

std::wstring Shown(const std::string& text) {
    std::wstring wide;
    for (char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

const Variable* Find(const std::vector<Variable>& variables, const std::string& lowerName) {
    for (const Variable& v : variables)
        if (v.name == lowerName) return &v;
    return nullptr;
}

// %NAME% replaced by what was set; %0..%9, %~..., %*, %% and
// %NAME:...% stay as written.
std::string Expand(const std::string& text, const std::vector<Variable>& variables) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '%') {
            size_t end = text.find('%', i + 1);
            if (end != std::string::npos && end > i + 1) {
                const std::string name = text.substr(i + 1, end - i - 1);
                const bool plain =
                    name.find_first_of(":~ ") == std::string::npos && !(name[0] >= '0' && name[0] <= '9');
                const Variable* v = plain ? Find(variables, LowerText(name)) : nullptr;
                if (v) {
                    out += v->value;
                    i = end + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

// Commands of a line: cut at &, |, ( and ) outside quotes.
std::vector<std::string> Commands(const std::string& line) {
    std::vector<std::string> commands(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == '&' || c == '|' || c == '(' || c == ')')) {
            commands.emplace_back();
            continue;
        }
        commands.back() += c;
    }
    return commands;
}

std::string TrimLeft(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (IsBlank(text[i]) || text[i] == '@')) ++i;
    return text.substr(i);
}

std::string FirstWord(const std::string& command) {
    size_t end = 0;
    while (end < command.size() && !IsBlank(command[end]) && command[end] != '"') ++end;
    return LowerText(command.substr(0, end));
}

// Arguments as the program splits them: blanks outside quotes; a
// redirection (< or > outside quotes) ends them.
std::vector<std::string> Arguments(const std::string& command) {
    std::vector<std::string> args;
    std::string current;
    bool quoted = false, any = false;
    for (size_t i = 0; i < command.size(); ++i) {
        char c = command[i];
        if (!quoted && (c == '<' || c == '>')) {
            // "2>" and "1>": the digit belongs to the redirection.
            if (any && current.size() == 1 && (current[0] == '1' || current[0] == '2')) any = false;
            break;
        }
        if (c == '"') {
            quoted = !quoted;
            current += c;
            any = true;
        } else if (!quoted && IsBlank(c)) {
            if (any) args.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) args.push_back(current);
    return args;
}

// "set NAME=VALUE" or set "NAME=VALUE"; false for set /a, set /p and
// anything else.
bool Assignment(const std::string& command, Variable* assigned) {
    std::string rest = TrimLeft(command.substr(3));
    if (rest.empty() || rest[0] == '/') return false;
    if (rest[0] == '"') {
        size_t close = rest.rfind('"');
        if (close == 0) return false;
        rest = rest.substr(1, close - 1);
    } else {
        while (!rest.empty() && IsBlank(rest.back())) rest.pop_back();
    }
    size_t equals = rest.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    assigned->name = LowerText(rest.substr(0, equals));
    assigned->value = rest.substr(equals + 1);
    return true;
}

struct Argument {
    std::string written;   // as the batch file has it
    std::string expanded;  // with the variables it names followed
    std::string variable;  // lower case, when it is just "%NAME%" or "\"%NAME%\""
};

Argument Take(const std::string& written, const std::vector<Variable>& variables) {
    Argument a{written, Expand(written, variables), ""};
    std::string inner = written;
    if (inner.size() >= 2 && inner.front() == '"' && inner.back() == '"') inner = inner.substr(1, inner.size() - 2);
    if (inner.size() > 2 && inner.front() == '%' && inner.back() == '%' && inner.find('%', 1) == inner.size() - 1 &&
        Find(variables, LowerText(inner.substr(1, inner.size() - 2))))
        a.variable = LowerText(inner.substr(1, inner.size() - 2));
    return a;
}

void Add(BatchVerdict& verdict, const std::wstring& problem, bool silentOnly = false) {
    for (const BatchProblem& p : verdict.problems)
        if (p.text == problem) return;
    verdict.problems.push_back(BatchProblem{problem, silentOnly});
}

// The checks of one command that starts the helper.
void Judge(const std::vector<Argument>& args, BatchVerdict& verdict) {
    if (args.empty()) {
        Add(verdict, L"starts the helper without the setup folder (%1): the helper shows " + CodeText(kErrNoArgument));
        return;
    }
    const Argument& folder = args[0];
    const std::string f = LowerText(folder.expanded);
    const bool quotedFolder = f == "\"%~1\"" || f == "\"%~f1\"";
    const bool launcherQuotes = f == "%1";
    if (!quotedFolder && !launcherQuotes) {
        if (f == "%~1" || f == "%~f1")
            Add(verdict, L"hands the helper the setup folder unquoted (" + Shown(folder.written) +
                             L"): a folder with blanks reaches it as several arguments (" +
                             CodeText(kErrTooManyArguments) + L"); write \"%~1\"");
        else if (f == "\"%1\"")
            Add(verdict,
                L"quotes %1, which already carries the launcher's quotes: a folder with blanks reaches the "
                L"helper as several arguments (" +
                    CodeText(kErrTooManyArguments) + L"); write \"%~1\"");
        else
            Add(verdict,
                L"hands the helper " + Shown(folder.written) + L" where the launcher's setup folder belongs (\"%~1\")");
    }

    if (args.size() < 2) {
        Add(verdict,
            L"does not hand the helper the switch (%3): after a silent run the registered Setup.exe runs "
            L"without /s at the next logon, and its wizard opens and waits there (and /D gives no trace)",
            true);
    } else {
        const std::string s = LowerText(args[1].expanded);
        if (s == "\"%~3\"" || s == "\"%3\"")
            Add(verdict, L"quotes the switch (" + Shown(args[1].written) +
                             L"): a run without a switch hands the helper an empty second argument, and it shows " +
                             CodeText(kErrUnknownSwitch) + L"; write %3 unquoted");
        else if (s != "%3" && s != "%~3")
            Add(verdict, L"hands the helper " + Shown(args[1].written) +
                             L" where the launcher's switch belongs (%3): the helper's mode then is not the "
                             L"launcher's");
    }
    if (args.size() > 2)
        Add(verdict, L"hands the helper more than the setup folder and the switch (" + Shown(args[2].written) +
                         L"...): the helper shows " + CodeText(kErrTooManyArguments));
}

}  // namespace

BatchVerdict AnalyseBatch(const char* text, size_t count) {
    BatchVerdict verdict;
    std::vector<Variable> variables;
    size_t start = 0;
    while (start < count) {
        size_t end = start;
        while (end < count && text[end] != '\n') ++end;
        std::string line(text + start, text + end);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string first = TrimLeft(line);
        const std::string word = FirstWord(first);
        if (word == "rem" || first.compare(0, 2, "::") == 0) continue;

        for (const std::string& piece : Commands(line)) {
            const std::string command = TrimLeft(piece);
            const std::string verb = FirstWord(command);
            if (verb == "set") {
                Variable v;
                if (Assignment(command, &v)) {
                    v.value = Expand(v.value, variables);
                    bool replaced = false;
                    for (Variable& old : variables)
                        if (old.name == v.name) {
                            old.value = v.value;
                            replaced = true;
                        }
                    if (!replaced) variables.push_back(v);
                }
                continue;
            }
            if (verb == "echo" || verb == "rem" || verb == "goto" || verb == "exit") continue;
            const std::vector<std::string> words = Arguments(command);
            for (size_t i = 0; i < words.size(); ++i) {
                std::string program = LowerText(Expand(words[i], variables));
                if (!program.empty() && program.back() == '"') program.pop_back();
                if (!EndsWith(program, "upgradeaide.exe") && !EndsWith(program, "upgradeaide")) continue;
                if (i > 0 && LowerText(words[i - 1]) == "exist") continue;  // if exist "...UpgradeAide.exe"
                verdict.startsHelper = true;
                std::vector<Argument> args;
                for (size_t j = i + 1; j < words.size(); ++j) args.push_back(Take(words[j], variables));
                Judge(args, verdict);
                break;
            }
        }
    }
    if (!verdict.startsHelper)
        Add(verdict,
            L"does not start UpgradeAide.exe: nothing is removed and Setup.exe is not registered for the "
            L"next logon");
    return verdict;
}

bool ReadBatch(const wchar_t* path, std::string* text, bool* cut) {
    FileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
    text->clear();
    *cut = false;
    if (!file.valid()) return false;
    std::string bytes(kBatchReadLimit + 1, '\0');
    size_t total = 0;
    DWORD got = 0;
    while (total < bytes.size()) {
        if (!ReadFile(file.get(), &bytes[total], static_cast<DWORD>(bytes.size() - total), &got, NULL)) return false;
        if (got == 0) break;
        total += got;
    }
    *cut = total > kBatchReadLimit;
    bytes.resize(*cut ? kBatchReadLimit : total);
    *text = bytes;
    return true;
}
