// The runner's readers of what others wrote (registry values, box texts, its
// command line) and its verdicts, in this process: tables of crafted cases,
// bounded deterministic fuzz runs of the readers, and the verdicts of runs
// that the whole road cannot easily bring about.
#include "deploy.h"

#include "error_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- registry values

std::string Bytes(const std::wstring& units) {
    std::string bytes;
    for (wchar_t unit : units) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

struct ValueCase {
    const char* name;
    DWORD type;
    std::string data;
    TextValue state;
    const wchar_t* text;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

const wchar_t kNul[] = L"\0";

const ValueCase kValues[] = {
    {"AText", REG_SZ, Bytes(std::wstring(L"C:\\x", 5)), TextValue::kExact, L"C:\\x"},
    {"TheEmptyText", REG_SZ, Bytes(std::wstring(kNul, 1)), TextValue::kExact, L""},
    {"NoTerminator", REG_SZ, Bytes(L"C:\\x"), TextValue::kNotExact, L""},
    {"TwoTerminators", REG_SZ, Bytes(std::wstring(L"C:\\x\0\0", 6)), TextValue::kNotExact, L""},
    {"ANullInside", REG_SZ, Bytes(std::wstring(L"C:\\x\0y\0", 7)), TextValue::kNotExact, L""},
    {"HalfAUnit", REG_SZ, Bytes(std::wstring(L"C:\\x", 5)) + "z", TextValue::kNotExact, L""},
    {"NoData", REG_SZ, "", TextValue::kNotExact, L""},
    {"Expandable", REG_EXPAND_SZ, Bytes(std::wstring(L"C:\\x", 5)), TextValue::kNotExact, L""},
    {"Lines", REG_MULTI_SZ, Bytes(std::wstring(L"C:\\x\0\0", 6)), TextValue::kNotExact, L""},
    {"ANumber", REG_DWORD, std::string("\x01\0\0\0", 4), TextValue::kNotExact, L""},
    {"FillsTheBuffer", REG_SZ, Bytes(std::wstring(7, L'a') + kNul[0]), TextValue::kExact, L"aaaaaaa"},
    {"OneTooLong", REG_SZ, Bytes(std::wstring(8, L'a') + kNul[0]), TextValue::kNotExact, L""},
};

class ExactTexts : public testing::TestWithParam<ValueCase> {};

TEST_P(ExactTexts, TakeOnlyWhatTheHelperWrites) {
    const ValueCase& c = GetParam();
    wchar_t text[8 + 4];
    std::fill(std::begin(text), std::end(text), L'#');
    const TextValue state = ParseExactText(c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                                           static_cast<DWORD>(c.data.size()), WideBuffer(text).First(8));
    EXPECT_EQ(c.state, state);
    EXPECT_EQ(std::wstring(c.text), text);
    EXPECT_TRUE(std::all_of(text + 8, std::end(text), [](wchar_t u) { return u == L'#'; })) << "written past it";
}

INSTANTIATE_TEST_SUITE_P(Values, ExactTexts, testing::ValuesIn(kValues),
                         [](const testing::TestParamInfo<ValueCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

// Random values of every type and length, drawn from texts like the
// helper's: the reader takes exactly those that are one terminated text.
TEST(ExactTextsFuzz, TakeExactlyTheTerminatedTexts) {
    std::mt19937 random(20240502);
    const DWORD types[] = {REG_SZ, REG_SZ, REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_BINARY};
    for (int round = 0; round < 20000; ++round) {
        std::string data;
        const size_t length = random() % 40;
        for (size_t i = 0; i < length; ++i) {
            const unsigned pick = random() % 8;
            data.push_back(pick == 0 ? '\0' : static_cast<char>(pick == 1 ? random() : 'a' + random() % 3));
        }
        const DWORD type = types[random() % 6];
        wchar_t text[16 + 2];
        std::fill(std::begin(text), std::end(text), L'#');
        const TextValue state = ParseExactText(type, reinterpret_cast<const BYTE*>(data.data()),
                                               static_cast<DWORD>(data.size()), WideBuffer(text).First(16));
        // The oracle: whole units, one terminator and it last, room for all.
        std::wstring units;
        for (size_t i = 0; i + 1 < data.size(); i += 2)
            units.push_back(static_cast<wchar_t>(static_cast<unsigned char>(data[i]) |
                                                 (static_cast<unsigned char>(data[i + 1]) << 8)));
        const bool exact = type == REG_SZ && data.size() % 2 == 0 && !units.empty() && units.size() <= 16 &&
                           units.find(L'\0') == units.size() - 1;
        ASSERT_EQ(exact ? TextValue::kExact : TextValue::kNotExact, state) << "round " << round;
        ASSERT_EQ(exact ? units.substr(0, units.size() - 1) : std::wstring(), std::wstring(text)) << "round " << round;
        ASSERT_TRUE(text[16] == L'#' && text[17] == L'#') << "round " << round;
    }
}

// ---------------------------------------------------------------- the helper's registration

const wchar_t kCopy[] = L"C:\\windows\\Temp\\KorvellSetup-0123456789abcdef";

struct RegistrationCase {
    const char* name;
    TextValue runOnceState;
    std::wstring runOnce;
    TextValue copyState;
    std::wstring copy;
    Registration registration;
};

void PrintTo(const RegistrationCase& c, std::ostream* os) { *os << c.name; }

const std::wstring kCommand = std::wstring(L"\"") + kCopy + L"\\Setup.exe\"";

const RegistrationCase kRegistrations[] = {
    {"Silent", TextValue::kExact, kCommand + L" /s", TextValue::kExact, kCopy, Registration::kSilent},
    {"Normal", TextValue::kExact, kCommand, TextValue::kExact, kCopy, Registration::kNormal},
    {"None", TextValue::kMissing, L"", TextValue::kExact, kCopy, Registration::kNone},
    {"UpperCaseSwitch", TextValue::kExact, kCommand + L" /S", TextValue::kExact, kCopy, Registration::kOther},
    {"MoreAfterTheSwitch", TextValue::kExact, kCommand + L" /s ", TextValue::kExact, kCopy, Registration::kOther},
    {"Unquoted", TextValue::kExact, std::wstring(kCopy) + L"\\Setup.exe /s", TextValue::kExact, kCopy,
     Registration::kOther},
    {"AnotherCopy", TextValue::kExact, kCommand + L" /s", TextValue::kExact,
     L"C:\\windows\\Temp\\KorvellSetup-fedcba9876543210", Registration::kOther},
    {"AnotherProgramInTheCopy", TextValue::kExact, std::wstring(L"\"") + kCopy + L"\\Other.exe\" /s", TextValue::kExact,
     kCopy, Registration::kOther},
    {"NoRecordOfTheCopy", TextValue::kExact, kCommand + L" /s", TextValue::kMissing, L"", Registration::kOther},
    {"RecordNotAText", TextValue::kExact, kCommand + L" /s", TextValue::kNotExact, L"", Registration::kOther},
    {"ValueNotAText", TextValue::kNotExact, L"", TextValue::kExact, kCopy, Registration::kOther},
    // The helper composes paths literally: a copy named with a trailing
    // backslash gets a doubled one, and only that is its command.
    {"DoubledSeparator", TextValue::kExact, L"\"C:\\c\\\\Setup.exe\" /s", TextValue::kExact, L"C:\\c\\",
     Registration::kSilent},
};

class Registrations : public testing::TestWithParam<RegistrationCase> {};

TEST_P(Registrations, AreTheHelpersCommandForItsCopyOrNot) {
    const RegistrationCase& c = GetParam();
    ExactText runOnce, copy;
    runOnce.state = c.runOnceState;
    ASSERT_TRUE(CopyText(runOnce.text, c.runOnce.c_str()));
    copy.state = c.copyState;
    ASSERT_TRUE(CopyText(copy.text, c.copy.c_str()));
    wchar_t installer[kPathCapacity];
    EXPECT_EQ(c.registration, ClassifyRegistration(runOnce, copy, installer));
    const bool runs = c.registration == Registration::kSilent || c.registration == Registration::kNormal;
    EXPECT_EQ(runs ? c.copy + L"\\Setup.exe" : std::wstring(), std::wstring(installer));
}

INSTANTIATE_TEST_SUITE_P(Values, Registrations, testing::ValuesIn(kRegistrations),
                         [](const testing::TestParamInfo<RegistrationCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

// ---------------------------------------------------------------- boxes

BoxButtons Buttons(std::vector<int> shown, int defaultId) {
    BoxButtons buttons;
    for (int id : shown) buttons.shown |= 1u << id;
    buttons.defaultId = defaultId;
    return buttons;
}

struct BoxCase {
    const char* name;
    const wchar_t* program;
    const wchar_t* caption;
    const wchar_t* text;
    BoxButtons buttons;
    BoxKind kind;
    ErrorCode code;
    int press;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

const BoxCase kBoxes[] = {
    {"HelpersError", L"UpgradeAide.exe", L"KORVELL Tessaline", L"Upgrade error. [0x8082010b]", Buttons({IDOK}, IDOK),
     BoxKind::kProgramsError, 0x8082010b, IDOK},
    {"LaunchersMessage", L"UpgradeMOXI.exe", L"KORVELL Tessaline", L"No ISS file found.", Buttons({IDOK}, IDOK),
     BoxKind::kProgramsMessage, 0, IDOK},
    {"UpperCaseDigits", L"UpgradeMOXI.exe", L"KORVELL Tessaline", L"Upgrade error. [0x8082010B]", Buttons({IDOK}, IDOK),
     BoxKind::kProgramsMessage, 0, IDOK},
    {"MoreAfterTheCode", L"UpgradeAide.exe", L"KORVELL Tessaline", L"Upgrade error. [0x8082010b] ",
     Buttons({IDOK}, IDOK), BoxKind::kProgramsMessage, 0, IDOK},
    {"ShortCode", L"upgradeaide.EXE", L"KORVELL Tessaline", L"Upgrade error. [0x8082010]", Buttons({IDOK}, IDOK),
     BoxKind::kProgramsMessage, 0, IDOK},
    {"AnotherCaption", L"UpgradeAide.exe", L"KORVELL Tessaline Setup", L"Upgrade error. [0x8082010b]",
     Buttons({IDOK}, IDOK), BoxKind::kOther, 0, IDOK},
    {"QuestionWithNoAsDefault", L"Setup.exe", L"Setup", L"Continue?", Buttons({IDYES, IDNO}, IDNO), BoxKind::kOther, 0,
     IDNO},
    {"CancelAsDefault", L"Setup.exe", L"Setup", L"Retry?", Buttons({IDOK, IDCANCEL}, IDCANCEL), BoxKind::kOther, 0,
     IDCANCEL},
    {"NoDefaultMarked", L"Setup.exe", L"Setup", L"Retry?", Buttons({IDRETRY, IDCANCEL}, 0), BoxKind::kOther, 0,
     IDCANCEL},
    {"DefaultNotShown", L"Setup.exe", L"Setup", L"?", Buttons({IDYES}, IDNO), BoxKind::kOther, 0, IDYES},
    {"NoButton", L"Setup.exe", L"Setup", L"Working...", Buttons({}, 0), BoxKind::kOther, 0, 0},
    // An installer that carries the product title and a text like theirs
    // is still no box of the programs': Enter's button, and no failure.
    {"InstallersBoxWithTheProductTitle", L"Setup.exe", L"KORVELL Tessaline", L"Upgrade error. [0x8082010b]",
     Buttons({IDYES, IDNO}, IDYES), BoxKind::kOther, 0, IDYES},
};

class Boxes : public testing::TestWithParam<BoxCase> {};

TEST_P(Boxes, AreAnsweredAsAPersonWould) {
    const BoxCase& c = GetParam();
    const BoxAnswer answer = AnswerBox(c.program, c.caption, c.text, c.buttons);
    EXPECT_EQ(static_cast<int>(c.kind), static_cast<int>(answer.kind));
    EXPECT_EQ(c.code, answer.code);
    EXPECT_EQ(c.press, answer.press);
}

INSTANTIATE_TEST_SUITE_P(Texts, Boxes, testing::ValuesIn(kBoxes), [](const testing::TestParamInfo<BoxCase>& testInfo) {
    return std::string(testInfo.param.name);
});

// Texts near the programs' error text: a code is read only from a text that
// is that code's error text, whole; every code of the table reads back.
TEST(ErrorTextsFuzz, ReadOnlyTheProgramsText) {
    for (size_t i = 0; i < kErrorCodeCount; ++i) {
        wchar_t text[kErrorTextCapacity];
        FormatErrorText(text, kErrorCodeTable[i].code);
        ASSERT_EQ(kErrorCodeTable[i].code, ReadErrorText(text));
    }
    std::mt19937 random(7);
    const wchar_t alphabet[] = L"Upgrade error. [0x]8b0aF \n";
    for (int round = 0; round < 20000; ++round) {
        wchar_t base[kErrorTextCapacity];
        FormatErrorText(base, kErrorCodeTable[random() % kErrorCodeCount].code);
        std::wstring text = base;
        for (unsigned edits = 1 + random() % 3; edits > 0; --edits) {
            const size_t at = random() % (text.size() + 1);
            const wchar_t c = alphabet[random() % (sizeof(alphabet) / sizeof(wchar_t) - 1)];
            switch (random() % 3) {
            case 0: text.insert(at, 1, c); break;
            case 1:
                if (at < text.size()) text.erase(at, 1);
                break;
            default:
                if (at < text.size()) text[at] = c;
            }
        }
        const ErrorCode code = ReadErrorText(text.c_str());
        if (!code) continue;
        wchar_t expected[kErrorTextCapacity];
        FormatErrorText(expected, code);
        ASSERT_EQ(std::wstring(expected), text) << "round " << round;
    }
}

// ---------------------------------------------------------------- the command line

struct OptionsCase {
    const wchar_t* text;
    bool ok;
    DeployCommand command;
    unsigned seconds;
    const wchar_t* version;
};

void PrintTo(const OptionsCase& c, std::ostream* os) {
    std::wstring text = c.text;
    *os << '"' << std::string(text.begin(), text.end()) << '"';
}

const OptionsCase kOptions[] = {
    {L"", true, DeployCommand::kDeploy, kDefaultTimeLimitSeconds, L""},
    {L"  \t ", true, DeployCommand::kDeploy, kDefaultTimeLimitSeconds, L""},
    {L"--finish", true, DeployCommand::kFinish, kDefaultTimeLimitSeconds, L""},
    {L"--FINISH --time-limit 540", true, DeployCommand::kFinish, 540, L""},
    {L"--time-limit 1 --finish", true, DeployCommand::kFinish, 1, L""},
    {L"--time-limit 86400", true, DeployCommand::kDeploy, 86400, L""},
    {L"--detect", true, DeployCommand::kDetect, kDefaultTimeLimitSeconds, L""},
    {L"--detect 1.0.14", true, DeployCommand::kDetect, kDefaultTimeLimitSeconds, L"1.0.14"},
    {L"--detect v1.0.14", true, DeployCommand::kDetect, kDefaultTimeLimitSeconds, L"1.0.14"},
    {L"--help", true, DeployCommand::kHelp, kDefaultTimeLimitSeconds, L""},
    {L"/?", true, DeployCommand::kHelp, kDefaultTimeLimitSeconds, L""},
    {L"--time-limit 0", false, DeployCommand::kDeploy, 0, L""},
    {L"--time-limit 86401", false, DeployCommand::kDeploy, 0, L""},
    {L"--time-limit 99999999999", false, DeployCommand::kDeploy, 0, L""},
    {L"--time-limit", false, DeployCommand::kDeploy, 0, L""},
    {L"--time-limit 5s", false, DeployCommand::kDeploy, 0, L""},
    {L"--time-limit 5 --time-limit 6", false, DeployCommand::kDeploy, 0, L""},
    {L"--finish --detect", false, DeployCommand::kDeploy, 0, L""},
    {L"--finish --finish", false, DeployCommand::kDeploy, 0, L""},
    {L"--detect --time-limit 5", false, DeployCommand::kDeploy, 0, L""},
    {L"--detect 1.0.14 more", false, DeployCommand::kDeploy, 0, L""},
    {L"--detect release", false, DeployCommand::kDeploy, 0, L""},
    {L"/S", false, DeployCommand::kDeploy, 0, L""},
    {L"\"--finish\"", false, DeployCommand::kDeploy, 0, L""},
    {L"--finish-now", false, DeployCommand::kDeploy, 0, L""},
    {L"--detect 1.0.14.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15", false, DeployCommand::kDeploy, 0, L""},
    {L"--time-limit 1 --time-limit 2 --time-limit 3 --time-limit 4", false, DeployCommand::kDeploy, 0, L""},
};

class Options : public testing::TestWithParam<OptionsCase> {};

TEST_P(Options, AreReadWholeOrRefused) {
    const OptionsCase& c = GetParam();
    DeployOptions options;
    ASSERT_EQ(c.ok, ReadDeployOptions(c.text, &options));
    if (!c.ok) return;
    EXPECT_EQ(static_cast<int>(c.command), static_cast<int>(options.command));
    EXPECT_EQ(c.seconds, options.timeLimitSeconds);
    EXPECT_EQ(std::wstring(c.version), options.detectVersion);
}

INSTANTIATE_TEST_SUITE_P(Texts, Options, testing::ValuesIn(kOptions));

// ---------------------------------------------------------------- verdicts

// A run of the 1.0.13 medium over 1.0.11 that the helper staged, changed
// by each case into one that must not pass.
struct Scene {
    MediumFacts medium;
    PcFacts before, after;
    WatchedRun run;
    DeployCase deploy;
    Verdict verdict;

    Scene() {
        static_cast<void>(CopyText(medium.setupVersion, L"1.0.13"));
        static_cast<void>(CopyText(before.installed, L"1.0.11"));
        static_cast<void>(CopyText(after.installed, L"1.0.11"));
        after.setupCopy.state = TextValue::kExact;
        static_cast<void>(CopyText(after.setupCopy.text, kCopy));
        run.started = true;
        run.processes = 4;
        deploy.medium = &medium;
        deploy.before = &before;
        deploy.after = &after;
        deploy.run = &run;
        deploy.planned = true;
        deploy.plan.decision = kUpgrade;
        deploy.registration = Registration::kSilent;
        deploy.helpersCopy = true;
    }
    void AddBox(const wchar_t* program, const wchar_t* text) {
        SeenBox& box = run.boxes[run.boxCount++];
        box = SeenBox();
        static_cast<void>(CopyText(box.program, program));
        static_cast<void>(CopyText(box.caption, L"KORVELL Tessaline"));
        static_cast<void>(CopyText(box.text, text));
        box.answer = AnswerBox(box.program, box.caption, box.text, Buttons({IDOK}, IDOK));
    }
};

struct VerdictCase {
    const char* name;
    std::function<void(Scene&)> change;
    DWORD exitCode;
    const wchar_t* outcome;
    const wchar_t* reason;  // its start
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

const VerdictCase kVerdicts[] = {
    {"Staged", [](Scene&) {}, 3010, L"staged", L"KORVELL Tessaline 1.0.11 is replaced by 1.0.13 at the next logon"},
    {"AnEarlierRunsRegistration", [](Scene& s) { s.before.setupCopy = s.after.setupCopy; }, 1603, L"failed",
     L"the RunOnce value SetupMOXI is an earlier run's"},
    {"RegisteredWithoutTheSwitch", [](Scene& s) { s.deploy.registration = Registration::kNormal; }, 1603, L"failed",
     L"the installer is registered without /s"},
    {"NotTheHelpersCommand", [](Scene& s) { s.deploy.registration = Registration::kOther; }, 1603, L"failed",
     L"the RunOnce value SetupMOXI is not the helper's command"},
    {"ACopyNotTheHelpers", [](Scene& s) { s.deploy.helpersCopy = false; }, 1603, L"failed",
     L"the RunOnce value SetupMOXI is not the helper's command"},
    {"NothingRegistered", [](Scene& s) { s.deploy.registration = Registration::kNone; }, 1603, L"failed",
     L"the upgrade registered nothing"},
    {"InstalledBeforeTheRestart", [](Scene& s) { static_cast<void>(CopyText(s.after.installed, L"1.0.13")); }, 1603,
     L"failed", L"does not add up: the product went from 1.0.11 to 1.0.13"},
    {"LaunchersExitCode", [](Scene& s) { s.run.exitCode = 1; }, 1603, L"failed",
     L"the launcher ended with exit code 1"},
    {"TimeLimit",
     [](Scene& s) {
         s.run.timedOut = true;
         s.run.elapsedMs = 5000;
     },
     1603, L"failed", L"the time limit ran out after 5 s"},
    {"Crash", [](Scene& s) { s.run.crashed = true; }, 1603, L"failed", L"a program of the run crashed"},
    {"NotStarted",
     [](Scene& s) {
         s.run.started = false;
         s.run.startError = 740;
     },
     1603, L"failed", L"the program could not be started (Windows error 740)"},
    {"HelpersBox", [](Scene& s) { s.AddBox(L"UpgradeAide.exe", L"Upgrade error. [0x80810611]"); }, 1603, L"failed",
     L"the helper's box 0x80810611: the setup copy refuses an entry"},
    {"LaunchersMessage", [](Scene& s) { s.AddBox(L"UpgradeMOXI.exe", L"No ISS file found."); }, 1603, L"failed",
     L"the launcher's box \"No ISS file found.\""},
    {"InstallersOwnBoxAlone",
     [](Scene& s) {
         SeenBox& box = s.run.boxes[s.run.boxCount++];
         box = SeenBox();
         box.answer.kind = BoxKind::kOther;
     },
     3010, L"staged", L"KORVELL Tessaline"},
    {"NothingToDo",
     [](Scene& s) {
         s.deploy.plan.decision = kNothing;
         s.run.processes = 1;
         static_cast<void>(CopyText(s.before.installed, L"1.0.13"));
         static_cast<void>(CopyText(s.after.installed, L"1.0.13"));
     },
     0, L"nothing to do", L"KORVELL Tessaline 1.0.13 is installed"},
    {"NothingToDoYetSomethingRan",
     [](Scene& s) {
         s.deploy.plan.decision = kNothing;
         static_cast<void>(CopyText(s.before.installed, L"1.0.13"));
         static_cast<void>(CopyText(s.after.installed, L"1.0.13"));
     },
     1603, L"failed", L"does not add up"},
    {"FreshInstall",
     [](Scene& s) {
         s.deploy.plan.decision = kFreshInstall;
         s.run.setupRan = true;
         s.before.installed[0] = 0;
         static_cast<void>(CopyText(s.after.installed, L"1.0.13"));
     },
     0, L"installed", L"KORVELL Tessaline 1.0.13 installed"},
    {"FreshInstallOfAnotherVersion",
     [](Scene& s) {
         s.deploy.plan.decision = kFreshInstall;
         s.run.setupRan = true;
         s.before.installed[0] = 0;
         static_cast<void>(CopyText(s.after.installed, L"1.0.12"));
     },
     1603, L"failed", L"Setup.exe ended with the product at 1.0.12, not at the medium's 1.0.13"},
    {"FreshInstallThatRecordedNothing",
     [](Scene& s) {
         s.deploy.plan.decision = kFreshInstall;
         s.run.setupRan = true;
         s.before.installed[0] = 0;
         s.after.installed[0] = 0;
     },
     1603, L"failed", L"Setup.exe ended, and the product's uninstall record is not there"},
    {"FreshInstallWithoutSetup",
     [](Scene& s) {
         s.deploy.plan.decision = kFreshInstall;
         s.before.installed[0] = 0;
     },
     1603, L"failed", L"does not add up: nothing is installed, and Setup.exe did not run"},
    {"NoDecisionAndNoBox", [](Scene& s) { s.deploy.planned = false; }, 1603, L"failed",
     L"does not add up: the launcher could not decide"},
};

class Verdicts : public testing::TestWithParam<VerdictCase> {};

TEST_P(Verdicts, SayWhatTheRunCameTo) {
    const VerdictCase& c = GetParam();
    Scene* scene = new Scene;
    c.change(*scene);
    JudgeDeploy(scene->deploy, &scene->verdict);
    EXPECT_EQ(c.exitCode, scene->verdict.exitCode);
    EXPECT_EQ(std::wstring(c.outcome), scene->verdict.outcome);
    const std::wstring reason = scene->verdict.reason;
    EXPECT_EQ(0u, reason.find(c.reason)) << std::string(reason.begin(), reason.end());
    delete scene;
}

INSTANTIATE_TEST_SUITE_P(Runs, Verdicts, testing::ValuesIn(kVerdicts),
                         [](const testing::TestParamInfo<VerdictCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

// --finish: the version after the registered installer decides, never its
// boxes; with nothing pending, the version the copy brought.
struct FinishCase {
    const char* name;
    bool ran;
    std::function<void(WatchedRun&)> change;
    const wchar_t* installed;
    const wchar_t* target;
    DWORD exitCode;
    const wchar_t* reason;  // its start
};

void PrintTo(const FinishCase& c, std::ostream* os) { *os << c.name; }

const FinishCase kFinishes[] = {
    {"Finished", true, [](WatchedRun&) {}, L"1.0.13", L"1.0.13", 0, L"KORVELL Tessaline 1.0.13 installed"},
    {"InstallersOwnBox", true,
     [](WatchedRun& r) {
         r.boxCount = 1;
         r.boxes[0].answer.kind = BoxKind::kOther;
     },
     L"1.0.13", L"1.0.13", 0, L"KORVELL Tessaline 1.0.13 installed"},
    {"AnotherVersion", true, [](WatchedRun&) {}, L"1.0.12", L"1.0.13", 1603,
     L"the installer ended with the product at \"1.0.12\", not 1.0.13"},
    {"NothingRecorded", true, [](WatchedRun&) {}, L"", L"1.0.13", 1603,
     L"the installer ended with the product at \"\", not 1.0.13"},
    {"TimeLimit", true, [](WatchedRun& r) { r.timedOut = true; }, L"1.0.13", L"1.0.13", 1603,
     L"the installer did not end within the time limit"},
    {"Crash", true, [](WatchedRun& r) { r.crashed = true; }, L"1.0.13", L"1.0.13", 1603, L"the installer crashed"},
    {"NotStarted", true, [](WatchedRun& r) { r.started = false; }, L"1.0.11", L"1.0.13", 1603,
     L"the registered installer could not be started"},
    {"NothingPendingAndThere", false, nullptr, L"1.0.13", L"1.0.13", 0,
     L"nothing is pending; KORVELL Tessaline 1.0.13"},
    {"NothingPendingAndOlder", false, nullptr, L"1.0.11", L"1.0.13", 1603,
     L"nothing is pending, and the product is at \"1.0.11\", not 1.0.13"},
    {"NothingPendingAndNewer", false, nullptr, L"1.0.14", L"1.0.13", 1603,
     L"nothing is pending, and the product is at"},
    {"NothingPendingNothingKnown", false, nullptr, L"1.0.13", L"", 1603, L"nothing is pending, and no version"},
};

class Finishes : public testing::TestWithParam<FinishCase> {};

TEST_P(Finishes, SayWhatTheInstallerCameTo) {
    const FinishCase& c = GetParam();
    WatchedRun* run = new WatchedRun;
    run->started = true;
    if (c.change) c.change(*run);
    Verdict verdict;
    JudgeFinish(c.ran ? run : nullptr, c.installed, c.target, &verdict);
    EXPECT_EQ(c.exitCode, verdict.exitCode);
    const std::wstring reason = verdict.reason;
    EXPECT_EQ(0u, reason.find(c.reason)) << std::string(reason.begin(), reason.end());
    delete run;
}

INSTANTIATE_TEST_SUITE_P(Runs, Finishes, testing::ValuesIn(kFinishes),
                         [](const testing::TestParamInfo<FinishCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

}  // namespace
