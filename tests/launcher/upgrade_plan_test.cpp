// The upgrade plan from faked facts, in the test process: every worked
// comparison of the version rules as a decision, the staging rule, the
// facts that do not matter, and the normalised texts of a real record.
#include "launcher.h"
#include "worked_comparisons.h"

#include "bounded_text.h"

#include <gtest/gtest.h>

#include "bench.h"

namespace {

const wchar_t kNone[] = L"";  // nothing installed

// The worked comparisons as the decision they make: an installed version
// older than the setup version is upgraded, the same or a newer one is
// left alone.
class WorkedPlans : public testing::TestWithParam<Comparison> {};

TEST_P(WorkedPlans, UpgradeOnlyAnOlderInstalledVersion) {
    const Comparison& c = GetParam();
    const UpgradePlan plan = PlanUpgrade(c.installed, c.setup);
    EXPECT_EQ(plan.decision, c.sign < 0 ? kUpgrade : kNothing);
}

INSTANTIATE_TEST_SUITE_P(WorkedComparisons, WorkedPlans, testing::ValuesIn(kWorkedComparisons));

struct PlanCase {
    const wchar_t* installed;
    const wchar_t* setup;  // null: not read
    int family;
    UpgradeDecision decision;
    bool stage;
};

void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << '"' << bench::Utf8(c.installed) << "\" against " << (c.setup ? "\"" + bench::Utf8(c.setup) + "\"" : "none")
        << ", family " << c.family;
}

class PlanTable : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanTable, DecidesAndStagesFromTheFacts) {
    const PlanCase& c = GetParam();
    const UpgradePlan plan = PlanUpgrade(c.installed, c.setup);
    EXPECT_EQ(plan.decision, c.decision);
    EXPECT_EQ(StagesLibrary(plan, c.family), c.stage);
}

// Staging: an upgrade from exactly 1.0.11 or 1.0.12, on family B only, and
// never on a family that was not read.
INSTANTIATE_TEST_SUITE_P(Staging, PlanTable,
                         testing::Values(PlanCase{L"1.0.11", L"1.0.13", kFamilyB, kUpgrade, true},
                                         PlanCase{L"1.0.12", L"1.0.13", kFamilyB, kUpgrade, true},
                                         PlanCase{L"1.0.11", L"1.0.13", kFamilyA, kUpgrade, false},
                                         PlanCase{L"1.0.12", L"1.0.13", kFamilyA, kUpgrade, false},
                                         PlanCase{L"1.0.12", L"1.0.13", kFamilyNotRead, kUpgrade, false},
                                         PlanCase{L"1.0.10", L"1.0.13", kFamilyB, kUpgrade, false},
                                         PlanCase{L"1.0.11.0", L"1.0.13", kFamilyB, kUpgrade, false},
                                         PlanCase{L"1.0.011", L"1.0.13", kFamilyB, kUpgrade, false},
                                         PlanCase{L"1.0.12b", L"1.0.13", kFamilyB, kUpgrade, false},
                                         // A staging version that is not upgraded stages nothing.
                                         PlanCase{L"1.0.12", L"1.0.12", kFamilyB, kNothing, false},
                                         PlanCase{L"1.0.12", L"1.0.11", kFamilyB, kNothing, false}));

// Nothing installed: a fresh install, whatever the other facts say.
INSTANTIATE_TEST_SUITE_P(FreshInstall, PlanTable,
                         testing::Values(PlanCase{kNone, nullptr, kFamilyNotRead, kFreshInstall, false},
                                         PlanCase{kNone, L"1.0.13", kFamilyB, kFreshInstall, false}));

// The launcher reads the setup version and the family only where the plan
// needs them.
TEST(PlanFacts, AreAskedForOnlyWhereTheyMatter) {
    struct Row {
        const wchar_t* installed;
        const wchar_t* setup;
        bool setupMatters, familyMatters;
    } rows[] = {
        {kNone, nullptr, false, false},      {L"1.0.11", L"1.0.13", true, true},  {L"1.0.12", L"1.0.13", true, true},
        {L"1.0.12", L"1.0.12", true, false}, {L"1.0.10", L"1.0.13", true, false}, {L"1.0.11.0", L"1.0.13", true, false},
        {L"1.0.13", L"1.0.12", true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(bench::Utf8(r.installed) + " against " + (r.setup ? bench::Utf8(r.setup) : "none"));
        EXPECT_EQ(SetupVersionMatters(r.installed), r.setupMatters);
        const UpgradePlan plan = PlanUpgrade(r.installed, r.setup);
        EXPECT_EQ(plan.familyMatters, r.familyMatters);
        // A family that does not matter stages nothing.
        if (!r.familyMatters) {
            for (int family : {kFamilyA, kFamilyB, kFamilyNotRead}) EXPECT_FALSE(StagesLibrary(plan, family));
        }
    }
}

// A DisplayVersion as the record holds it, normalised as the launcher
// does, then planned against a 1.0.13 medium on family B.
TEST(PlanFacts, FollowTheNormalisedRecord) {
    struct Row {
        const wchar_t* record;
        UpgradeDecision decision;
        bool stage;
    } rows[] = {
        {L" V1.0.11 ", kUpgrade, true}, {L"Version 1.0.12 Beta", kUpgrade, false},
        {L"N/A", kFreshInstall, false}, {L"   ", kFreshInstall, false},
        {L"1.0.13", kNothing, false},   {L"\t1.0.14\r\n", kNothing, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(bench::Utf8(r.record));
        wchar_t text[kVersionCapacity] = {}, installed[kVersionCapacity] = {};
        ASSERT_TRUE(CopyText(text, r.record));
        NormaliseVersion(text, installed);
        const UpgradePlan plan = PlanUpgrade(installed, L"1.0.13");
        EXPECT_EQ(plan.decision, r.decision);
        EXPECT_EQ(StagesLibrary(plan, kFamilyB), r.stage);
    }
}

}  // namespace
