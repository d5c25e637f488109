// The worked comparisons of the version rules, installed version first, in
// one place: the comparison's own table and the plan's both walk them.
#pragma once

#include <ostream>

#include "bench.h"

struct Comparison {
    const wchar_t* installed;
    const wchar_t* setup;
    int sign;  // of CompareVersion(installed, setup); negative is an upgrade
};

inline void PrintTo(const Comparison& c, std::ostream* os) {
    *os << '"' << bench::Utf8(c.installed) << "\" vs \"" << bench::Utf8(c.setup) << '"';
}

const Comparison kWorkedComparisons[] = {
    {L"1.0.11", L"1.0.12", -1},
    {L"1.0.12", L"1.0.11", 1},
    {L"1.0.11", L"1.0.11", 0},
    {L"1.9", L"1.10", -1},
    {L"01.00.011", L"1.0.11", 0},
    {L"1.0", L"1.0.0", 0},
    {L"2", L"1.9.9", 1},
    {L"1.0.11", L"1.0.11.64a2", 1},
    {L"1.0.11.64a2", L"1.0.11", -1},
    {L"1.0.0", L"1.0.0.0", 1},
    {L"1.0.11.64a2", L"1.0.11.64a3", -1},
    {L"1.0.11.32a2", L"1.0.11.64a2", 0},
    {L"1.0.11.64a2", L"1.0.11.64A2", 0},
    {L"1.0.11.a2", L"1.0.11.b1", -1},
    {L"1.0.11.5", L"1.0.11.a2", 1},
    {L"1.0.11.A2", L"1.0.11.a10", -1},
    {L"1.0.11.10", L"1.0.11.9", 1},
    {L"1.0.11.10a", L"1.0.11.9a", -1},
    {L"1.0.11.5b", L"1.0.11.5", 1},
    {L"1.0.11.beta", L"1.0.11.rc1", -1},
    {L"1.0.11.alpha", L"1.0.11.Alpha1", -1},
    {L"1.0.11.3200", L"1.0.11.3201", -1},
    {L"1.0.11.6", L"1.0.11.64", 1},
    {L"1.0.11.64", L"1.0.11.32", 0},
    {L"1.0.11.4.9", L"1.0.11.4.1", 0},
    {L"1.0.11.", L"1.0.11", -1},
    {L"1.0.11.", L"1.0.11.0", 0},
    {L"1.0.11 Beta", L"1.0.11", 0},
    {L"1, 0, 11, 0", L"1.0.11", -1},
    {L"1.0.11", L"", 1},
};
