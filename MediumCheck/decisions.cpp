// The launcher's decision for the installed versions that matter: its own
// normalisation and its own plan (upgrade_plan.h).
#include "medium_check.h"

#include "bounded_text.h"
#include "launcher.h"

namespace {

// Versions next to the medium's: its first three fields as the launcher
// reads them, with the last that is not zero one less, and with the third
// one more.
void Neighbours(const std::wstring& setup, std::wstring* older, std::wstring* newer) {
    long long fields[3] = {0, 0, 0};
    VersionSpan spans[4];
    const int count = SplitVersionFields(setup.c_str(), spans);
    for (int i = 0; i < 3 && i < count; ++i) fields[i] = VersionFieldValue(spans[i]);
    auto text = [](long long a, long long b, long long c) {
        return std::to_wstring(a) + L"." + std::to_wstring(b) + L"." + std::to_wstring(c);
    };
    older->clear();
    if (fields[2] > 0)
        *older = text(fields[0], fields[1], fields[2] - 1);
    else if (fields[1] > 0)
        *older = text(fields[0], fields[1] - 1, 0);
    else if (fields[0] > 0)
        *older = text(fields[0] - 1, 0, 0);
    *newer = text(fields[0], fields[1], fields[2] + 1);
}

// The launcher's plan for a PC with an installed DisplayVersion, for both
// hardware families, from the launcher's own normalisation and plan;
// `upgrade` tells whether it is the upgrade.
std::wstring Decision(const MediumFacts& facts, const std::wstring& given, bool* upgrade = nullptr) {
    if (upgrade) *upgrade = false;
    if (given.empty() || given == L"none") return L"fresh install: starts Setup.exe (with /S in silent mode)";
    // The launcher reads at most 31 characters; NormaliseVersion trims in place.
    wchar_t text[kVersionCapacity] = {}, installed[kVersionCapacity] = {};
    if (!CopyText(text, given.c_str()))
        return L"not a DisplayVersion the launcher reads: " + CodeText(kErrDisplayVersionUnread);
    NormaliseVersion(text, installed);
    if (SetupVersionMatters(installed) && !facts.setupRead)
        return L"none: Setup.exe's version cannot be read" +
               (facts.setupUnread.empty()
                    ? std::wstring()
                    : L" (see " + std::wstring(facts.setupUnread.begin(), facts.setupUnread.end()) + L")");

    const UpgradePlan plan = PlanUpgrade(installed, facts.setupVersion.c_str());
    switch (plan.decision) {
    case kFreshInstall: return L"fresh install (no digit or dot in it counts as nothing installed)";
    case kNothing:
        return CompareVersion(installed, facts.setupVersion.c_str()) == 0
                   ? L"nothing: the same as the medium's " + facts.setupVersion
                   : L"nothing: newer than the medium's " + facts.setupVersion;
    case kUpgrade: break;
    }
    if (upgrade) *upgrade = true;
    std::wstring line = L"upgrade: ";
    std::wstring families;
    if (StagesLibrary(plan, kFamilyA)) families = L"A";
    if (StagesLibrary(plan, kFamilyB)) families += families.empty() ? L"B" : L" and B";
    if (!families.empty())
        line += L"Purgekit.dll staged into the package folder on family " + families + L" PCs, then ";
    return line + L"starts Upgrade\\UpgradeMOXI.bat (asking first unless silent)";
}

// Each run of digits in `n` characters at `p`, to the list of those not read.
void AddDigitRuns(const wchar_t* p, size_t n, std::wstring* unread) {
    for (size_t j = 0; j < n; ++j) {
        if (p[j] < L'0' || p[j] > L'9' || (j > 0 && p[j - 1] >= L'0' && p[j - 1] <= L'9')) continue;
        size_t k = j;
        while (k < n && p[k] >= L'0' && p[k] <= L'9') ++k;
        *unread += (unread->empty() ? L"" : L", ") + std::wstring(p + j, k - j);
    }
}

}  // namespace

bool ReadsAsWritten(const std::wstring& version, std::wstring* reading, std::wstring* unread) {
    reading->clear();
    unread->clear();
    // The launcher's own fields: the first three count by their leading
    // digits, the fourth whole, nothing after a fourth dot.
    VersionSpan fields[4];
    const int count = SplitVersionFields(version.c_str(), fields);
    for (int i = 0; i < count; ++i) {
        if (i > 0) *reading += L".";
        if (i < 3) {
            size_t digitsEnd = 0;
            *reading += std::to_wstring(VersionFieldValue(fields[i], &digitsEnd));
            AddDigitRuns(fields[i].p + digitsEnd, fields[i].n - digitsEnd, unread);
        } else {
            *reading += std::wstring(fields[3].p, fields[3].n);
            const wchar_t* rest = fields[3].p + fields[3].n;
            if (*rest == L'.') AddDigitRuns(rest + 1, TextLength(rest + 1), unread);
        }
    }
    // The reading compares as the version itself, in the launcher's own order.
    if (CompareVersion(reading->c_str(), version.c_str()) != 0 ||
        CompareVersion(version.c_str(), reading->c_str()) != 0)
        *reading = version;
    return unread->empty();
}

void CheckUpgrades(const MediumFacts& facts, Report& report) {
    if (facts.options.upgrades.empty() || !facts.setupRead) return;
    std::wstring reading, unread;
    ReadsAsWritten(facts.setupVersion, &reading, &unread);
    std::wstring upgraded;
    for (const std::wstring& v : facts.options.upgrades) {
        bool upgrade = false;
        const std::wstring decision = Decision(facts, v, &upgrade);
        if (upgrade) {
            upgraded += (upgraded.empty() ? L"" : L", ") + v;
            continue;
        }
        wchar_t text[kVersionCapacity] = {}, installed[kVersionCapacity] = {};
        std::wstring read = v;
        if (CopyText(text, v.c_str())) {
            NormaliseVersion(text, installed);
            read = installed;
        }
        const std::wstring medium = reading == facts.setupVersion ? L"the medium's version is " + reading
                                                                  : L"the medium's ProductVersion \"" +
                                                                        facts.setupVersion + L"\" reads as " + reading;
        report.Error("upgrades", v + (read == v ? L"" : L" (read as " + (read.empty() ? L"no version" : read) + L")") +
                                     L" is not upgraded: " + decision + L"; " + medium);
    }
    if (!upgraded.empty()) report.Ok("upgrades", L"the launcher upgrades " + upgraded + L" to " + reading);
}

std::vector<std::wstring> DecisionLines(const MediumFacts& facts) {
    std::vector<std::wstring> versions = {L"none"};
    for (const wchar_t* staging : kStagingVersions) versions.push_back(staging);
    if (facts.setupRead && !facts.setupVersion.empty()) {
        std::wstring older, newer;
        Neighbours(facts.setupVersion, &older, &newer);
        if (!older.empty()) versions.push_back(older);
        versions.push_back(facts.setupVersion);
        versions.push_back(newer);
    }
    for (const std::wstring& v : facts.options.upgrades) versions.push_back(v);
    for (const std::wstring& v : facts.options.installed) versions.push_back(v);

    std::vector<std::wstring> lines;
    std::vector<std::wstring> done;
    for (const std::wstring& v : versions) {
        bool repeated = false;
        for (const std::wstring& d : done) repeated = repeated || d == v;
        if (repeated) continue;
        done.push_back(v);
        std::wstring label = v == L"none" ? L"nothing installed" : v;
        if (label.size() < 18) label.resize(18, L' ');
        lines.push_back(label + L" " + Decision(facts, v));
    }
    return lines;
}
