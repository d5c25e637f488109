// Error texts of every code, and the error-code reference for users against
// the one table of codes.
#include "bench.h"
#include "error_box.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::wstring ExpectedErrorText(ErrorCode code) {
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%08x", code);
    return L"Upgrade error. [0x" + std::wstring(digits, digits + 8) + L"]";
}

TEST(ErrorText, EveryCodeShowsEightLowerCaseDigits) {
    for (size_t i = 0; i < kErrorCodeCount; ++i) {
        const ErrorCode code = kErrorCodeTable[i].code;
        wchar_t text[kErrorTextCapacity];
        std::fill(std::begin(text), std::end(text), L'#');
        FormatErrorText(text, code);
        EXPECT_EQ(ExpectedErrorText(code), text) << std::hex << code;
    }
}

TEST(ErrorText, SpellsOutAKnownCodeExactly) {
    wchar_t text[kErrorTextCapacity];
    FormatErrorText(text, kErrInstallerMissing);
    EXPECT_STREQ(L"Upgrade error. [0x804e010b]", text);
    FormatErrorText(text, kErrNoSafeVersionInfo);
    EXPECT_STREQ(L"Upgrade error. [0x8047023d]", text);
}

// Every code is 0x80 | routine | point | kind, no value twice, and one
// routine byte names one routine.
TEST(ErrorCodeTable, CodesAreDistinctAndTheirRoutineBytesNameOneRoutine) {
    std::set<ErrorCode> seen;
    std::map<unsigned, std::string> routines;
    for (size_t i = 0; i < kErrorCodeCount; ++i) {
        const ErrorCodeInfo& row = kErrorCodeTable[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.code >> 24, 0x80u);
        EXPECT_TRUE(seen.insert(row.code).second);
        const unsigned routine = (row.code >> 16) & 0xff;
        EXPECT_TRUE((routine >= 0x42 && routine <= 0x4e) || (routine >= 0x80 && routine <= 0x82));
        auto known = routines.emplace(routine, row.routine);
        EXPECT_EQ(known.first->second, row.routine);
    }
}

std::string ReadReference() {
    const std::string text = bench::ReadFileBytes(bench::WindowsPath(KORVELL_DOCS_DIR "/error-codes.md"));
    EXPECT_FALSE(text.empty()) << "docs/error-codes.md not read";
    return text;
}

// docs/error-codes.md, which support staff read, says of every code what
// the table says: the same codes, each under its routine, each routine byte
// named as the table names it, and the count.
TEST(ErrorCodeReference, ListsExactlyTheTablesCodesUnderTheirRoutines) {
    const std::string reference = ReadReference();
    std::map<ErrorCode, std::string> documented;   // code -> routine of its row
    std::map<unsigned, std::string> routineBytes;  // the table of routine bytes
    const std::regex codeRow(R"(^\| `0x([0-9a-f]{8})` \| ([A-Za-z]+)[,| ])");
    const std::regex routineRow(R"(^\| `([0-9a-f]{2})` \| (launcher|helper) \| ([A-Za-z]+) \|)");
    std::istringstream lines(reference);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, codeRow)) {
            const ErrorCode code = static_cast<ErrorCode>(std::stoul(m[1].str(), nullptr, 16));
            EXPECT_TRUE(documented.emplace(code, m[2].str()).second) << "listed twice: " << m[1];
        } else if (std::regex_search(line, m, routineRow)) {
            routineBytes[static_cast<unsigned>(std::stoul(m[1].str(), nullptr, 16))] = m[3].str();
        }
    }
    for (size_t i = 0; i < kErrorCodeCount; ++i) {
        const ErrorCodeInfo& row = kErrorCodeTable[i];
        SCOPED_TRACE(row.name);
        auto found = documented.find(row.code);
        ASSERT_NE(found, documented.end()) << "not documented";
        EXPECT_EQ(found->second, row.routine);
        EXPECT_EQ(routineBytes[(row.code >> 16) & 0xff], row.routine);
        documented.erase(found);
    }
    for (const auto& extra : documented)
        ADD_FAILURE() << "documented but not in the table: " << std::hex << extra.first;
    const std::string prose = std::regex_replace(reference, std::regex("\\s+"), " ");
    EXPECT_NE(prose.find("There are " + std::to_string(kErrorCodeCount) + " codes."), std::string::npos);
}

}  // namespace
