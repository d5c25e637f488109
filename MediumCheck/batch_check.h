// How Upgrade\UpgradeMOXI.bat starts the helper, read from its text and
// never run: the launcher hands it "<setup folder>" <GUID> [switch], and the
// helper must get the quoted setup folder and the switch, nothing else.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

// Bytes read at most; a batch file of the template is under 2 KiB.
const size_t kBatchReadLimit = 65536;

// How a command hands the helper its arguments, and whether only silent
// runs meet it (the switch left out: those runs then register Setup.exe
// without /s).
struct BatchProblem {
    std::wstring text;
    bool silentOnly = false;
};

struct BatchVerdict {
    bool startsHelper = false;           // a command starts UpgradeAide.exe
    std::vector<BatchProblem> problems;  // how it hands its arguments on, each once
};

// The batch file's text as cmd.exe reads it: lines, "rem" and "::"
// comments, "set" assignments (followed through %NAME%), and each command
// that names UpgradeAide.exe with its arguments.
BatchVerdict AnalyseBatch(const char* text, size_t count);

// Reads at most kBatchReadLimit bytes of `path`, once; `cut` says whether
// the file is longer.
bool ReadBatch(const wchar_t* path, std::string* text, bool* cut);
