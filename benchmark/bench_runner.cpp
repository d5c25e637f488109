// Starts programs many times and reports, per program, the median wall time
// from process creation to its end, and the median peak working set.
//
//   bench_runner.exe [--time-only] PROGRAMS REPETITIONS [ROUNDS]
//
// PROGRAMS is a UTF-8 text, one program a line: "name|command line|reset
// command line", the reset (run, untimed, before every start) optional.
// The programs take turns, round after round, so that a drift of the
// machine touches all alike. Output, one line each, tab-separated: name,
// median ms, first and third quartile ms, median peak KiB, last exit code.
// ROUNDS, when given, is a file that gets every run's figure, one a line,
// tab-separated: "ms" or "kib", round (from 1), name, figure; with it a
// program and its floor are compared round by round, each pair measured
// under the same state of the machine.
//
// Before the timed rounds each program runs once, untimed, with Wine's
// loader trace on (WINEDEBUG=+pid,+loaddll in its environment): Wine
// writes a line for every DLL the process loads, prefixed with its process
// id in hexadecimal, to the Unix standard error it inherits from this
// runner. The runner prints "loader", the name and that id, tab-separated,
// so that the lines of the program's own process can be told from all
// others.
//
// Wine forgets a process's memory counters as it ends, so the peak working
// set is read while the program runs, as often as the system answers, in
// runs of their own that are not timed; --time-only leaves them out (the
// peak is then 0).
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Sample {
    int round;
    double value;
};

struct Program {
    std::string name;
    std::wstring command, reset;
    std::vector<Sample> ms;
    std::vector<Sample> peakKiB;
    DWORD exitCode = 0;
    DWORD tracedProcess = 0;
};

std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), NULL, 0);
    std::wstring wide(n > 0 ? static_cast<size_t>(n) : 0, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

// Quiet: the standard handles go to NUL (for the resets, whose output
// would mix with the figures).
bool Start(const std::wstring& command, PROCESS_INFORMATION& info, bool quiet = false) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    HANDLE nul = INVALID_HANDLE_VALUE;
    if (quiet) {
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), NULL, TRUE};
        nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, NULL);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
    }
    std::wstring line = command;
    bool started = CreateProcessW(NULL, &line[0], NULL, NULL, quiet, 0, NULL, NULL, &startup, &info) != 0;
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    return started;
}

// A program that does not end (an error box nobody answers) ends the
// measurement instead of hanging it.
const DWORD kRunTimeoutMs = 120000;

void Finish(PROCESS_INFORMATION& info, DWORD* exitCode) {
    if (WaitForSingleObject(info.hProcess, kRunTimeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(info.hProcess, 0xDEAD);
        std::fprintf(stderr, "bench_runner: a program did not end within %lu ms\n", kRunTimeoutMs);
        std::exit(1);
    }
    if (exitCode) GetExitCodeProcess(info.hProcess, exitCode);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

bool RunReset(const Program& p) {
    if (p.reset.empty()) return true;
    PROCESS_INFORMATION info;
    if (!Start(p.reset, info, true)) return false;
    Finish(info, NULL);
    return true;
}

bool TimedRun(Program& p, int round) {
    if (!RunReset(p)) return false;
    LARGE_INTEGER frequency, begin, end;
    QueryPerformanceFrequency(&frequency);
    PROCESS_INFORMATION info;
    QueryPerformanceCounter(&begin);
    if (!Start(p.command, info)) return false;
    WaitForSingleObject(info.hProcess, kRunTimeoutMs);
    QueryPerformanceCounter(&end);
    Finish(info, &p.exitCode);
    double ms = 1000.0 * static_cast<double>(end.QuadPart - begin.QuadPart) / static_cast<double>(frequency.QuadPart);
    p.ms.push_back({round, ms});
    return true;
}

// A run with the loader trace of the program's process on, as
// WINEDEBUG in the environment it inherits.
bool TracedRun(Program& p) {
    if (!RunReset(p)) return false;
    wchar_t previous[256];
    DWORD had = GetEnvironmentVariableW(L"WINEDEBUG", previous, 256);
    SetEnvironmentVariableW(L"WINEDEBUG", L"+pid,+loaddll");
    PROCESS_INFORMATION info;
    bool started = Start(p.command, info);
    SetEnvironmentVariableW(L"WINEDEBUG", had > 0 && had < 256 ? previous : NULL);
    if (!started) return false;
    p.tracedProcess = info.dwProcessId;
    Finish(info, &p.exitCode);
    return true;
}

bool MemoryRun(Program& p, int round) {
    if (!RunReset(p)) return false;
    PROCESS_INFORMATION info;
    if (!Start(p.command, info)) return false;
    SIZE_T peak = 0;
    DWORD started = GetTickCount();
    do {
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof(counters);
        if (GetProcessMemoryInfo(info.hProcess, &counters, sizeof(counters)) && counters.PeakWorkingSetSize > peak)
            peak = counters.PeakWorkingSetSize;
    } while (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT && GetTickCount() - started < kRunTimeoutMs);
    Finish(info, &p.exitCode);
    if (peak) p.peakKiB.push_back({round, static_cast<double>(peak) / 1024.0});
    return true;
}

double Quantile(const std::vector<Sample>& samples, double q) {
    if (samples.empty()) return 0;
    std::vector<double> values;
    for (const Sample& s : samples) values.push_back(s.value);
    std::sort(values.begin(), values.end());
    double at = q * static_cast<double>(values.size() - 1);
    size_t low = static_cast<size_t>(at);
    size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

std::vector<Program> ReadPrograms(const char* path) {
    std::vector<Program> programs;
    FILE* file = std::fopen(path, "rb");
    if (!file) return programs;
    char line[8192];
    while (std::fgets(line, sizeof(line), file)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.empty() || text[0] == '#') continue;
        size_t a = text.find('|');
        if (a == std::string::npos) continue;
        size_t b = text.find('|', a + 1);
        Program p;
        p.name = text.substr(0, a);
        p.command = Wide(text.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
        if (b != std::string::npos) p.reset = Wide(text.substr(b + 1));
        programs.push_back(p);
    }
    std::fclose(file);
    return programs;
}

}  // namespace

int main(int argc, char** argv) {
    const bool timeOnly = argc > 1 && std::string(argv[1]) == "--time-only";
    if (timeOnly) {
        --argc;
        ++argv;
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench_runner [--time-only] PROGRAMS REPETITIONS [ROUNDS]\n");
        return 2;
    }
    std::vector<Program> programs = ReadPrograms(argv[1]);
    int repetitions = std::atoi(argv[2]);
    if (programs.empty() || repetitions < 1) {
        std::fprintf(stderr, "bench_runner: nothing to run\n");
        return 2;
    }
    for (Program& p : programs) {
        if (!TracedRun(p)) {
            std::fprintf(stderr, "bench_runner: cannot start %s (error %lu)\n", p.name.c_str(), GetLastError());
            return 1;
        }
        std::printf("loader\t%s\t%04lx\n", p.name.c_str(), p.tracedProcess);
    }
    // One untimed round first: the files and the system's caches warm up.
    for (Program& p : programs) {
        if (!TimedRun(p, 0)) {
            std::fprintf(stderr, "bench_runner: cannot start %s (error %lu)\n", p.name.c_str(), GetLastError());
            return 1;
        }
        p.ms.clear();
    }
    for (int round = 1; round <= repetitions; ++round)
        for (Program& p : programs) TimedRun(p, round);
    for (int round = 1; round <= repetitions && !timeOnly; ++round)
        for (Program& p : programs) MemoryRun(p, round);
    if (argc == 4) {
        FILE* rounds = std::fopen(argv[3], "wb");
        if (!rounds) {
            std::fprintf(stderr, "bench_runner: cannot write %s\n", argv[3]);
            return 1;
        }
        for (const Program& p : programs) {
            for (const Sample& s : p.ms) std::fprintf(rounds, "ms\t%d\t%s\t%.3f\n", s.round, p.name.c_str(), s.value);
            for (const Sample& s : p.peakKiB)
                std::fprintf(rounds, "kib\t%d\t%s\t%.0f\n", s.round, p.name.c_str(), s.value);
        }
        if (std::fclose(rounds) != 0) {
            std::fprintf(stderr, "bench_runner: cannot write %s\n", argv[3]);
            return 1;
        }
    }
    for (const Program& p : programs)
        std::printf("%s\t%.3f\t%.3f\t%.3f\t%.0f\t%lu\n", p.name.c_str(), Quantile(p.ms, 0.5), Quantile(p.ms, 0.25),
                    Quantile(p.ms, 0.75), Quantile(p.peakKiB, 0.5), p.exitCode);
    return 0;
}
