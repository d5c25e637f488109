// Version ordering: the worked comparisons, each also with the sides swapped.
#include "compare_version.h"
#include "worked_comparisons.h"

#include <gtest/gtest.h>

#include "bench.h"

namespace {

int SignOf(int v) { return (v > 0) - (v < 0); }

class CompareVersionTable : public testing::TestWithParam<Comparison> {};

TEST_P(CompareVersionTable, GivesTheSignAndTheOppositeWhenSwapped) {
    const Comparison& c = GetParam();
    EXPECT_EQ(SignOf(CompareVersion(c.installed, c.setup)), c.sign);
    EXPECT_EQ(SignOf(CompareVersion(c.setup, c.installed)), -c.sign);
}

INSTANTIATE_TEST_SUITE_P(WorkedComparisons, CompareVersionTable, testing::ValuesIn(kWorkedComparisons));

// Values past 32 bits must neither wrap nor overflow the difference: only
// the order of the numbers may decide.
INSTANTIATE_TEST_SUITE_P(LargeValues, CompareVersionTable,
                         testing::Values(Comparison{L"4294967297", L"2", 1},       // 2^32 + 1 against 2
                                         Comparison{L"1.2147483647", L"1.-2", 1},  // a difference past 2^31
                                         Comparison{L"1.0.99999999999999999999", L"1.0.1", 1},
                                         Comparison{L"1.0.0.4294967297", L"1.0.0.2", 1},
                                         Comparison{L"1.0.0.a4294967297", L"1.0.0.a2", 1}));

// Only ASCII digits are digits: an Arabic-Indic two is no number, and a
// tail with a full-width one is text.
INSTANTIATE_TEST_SUITE_P(NonAsciiDigits, CompareVersionTable,
                         testing::Values(Comparison{L"1.\x0662", L"1.1", -1},
                                         Comparison{L"1.0.0.\x0662", L"1.0.0.1", -1},  // a prefix against none
                                         Comparison{L"1.0.0.1\xFF11", L"1.0.0.10", 1}));

// Tails are numbers only when both are all digits: as text "12a" is before
// "9", as numbers "0123456789" is after "123456788".
INSTANTIATE_TEST_SUITE_P(NumericTails, CompareVersionTable,
                         testing::Values(Comparison{L"1.0.0.12a", L"1.0.0.9", -1},
                                         Comparison{L"1.0.0.0123456789", L"1.0.0.123456788", 1}));

}  // namespace
