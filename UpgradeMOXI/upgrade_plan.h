// The upgrade decision as one pure function: the versions of the PC and of
// the medium in, the plan out. The launcher gathers the facts in its own
// order, plans once and acts on the plan; the medium checker plans for each
// PC it lists, so that both answer alike. Shows nothing, reads nothing,
// cannot fail.
#pragma once

#include "hardware_family.h"

enum UpgradeDecision { kFreshInstall = 0, kUpgrade = 1, kNothing = 2 };

struct UpgradePlan {
    // kFreshInstall: nothing installed, start Setup.exe. kUpgrade: an older
    // version installed, start the upgrade batch file. kNothing: the same or
    // a newer version installed.
    UpgradeDecision decision = kNothing;
    // The fact the plan still needs: with kUpgrade over one of
    // kStagingVersions the hardware family decides whether the removal
    // library is staged (StagesLibrary); nothing else reads the family.
    bool familyMatters = false;
};

// Whether the plan needs the setup version: only when a version is installed.
bool SetupVersionMatters(const wchar_t* installed);

// `installed`: the installed version, normalised, empty when nothing is
// installed; `setup`: the setup version, normalised, read whenever
// SetupVersionMatters (it is not looked at otherwise, and may be null then).
UpgradePlan PlanUpgrade(const wchar_t* installed, const wchar_t* setup);

// With the family read where the plan needed it: copy the removal library
// into the package folder before the batch file starts. Never on a family
// that was not read.
bool StagesLibrary(const UpgradePlan& plan, int family);

// The installed versions over which the removal library is staged (on
// family B machines only), compared code unit by code unit: "1.0.11" and
// "1.0.12" exactly, no other spelling of them.
extern const wchar_t* const kStagingVersions[2];
bool IsStagingVersion(const wchar_t* installed);
