// Starts a program under test, answers its boxes and waits for it.
#include "bench.h"

#include "bench_paths.h"
#include "starter/start_request.h"

#include <gtest/gtest.h>

namespace bench {

namespace {

const DWORD kStarterWaitMs = 30000;

struct Started {
    HANDLE process = NULL;
    HANDLE thread = NULL;  // suspended
    DWORD processId = 0;
    ~Started() {
        if (thread) CloseHandle(thread);
        if (process) CloseHandle(process);
    }
};

// The name of an environment entry "NAME=value", upper-cased.
std::wstring EntryName(const wchar_t* entry) {
    std::wstring name;
    for (const wchar_t* p = entry; *p && *p != L'='; ++p) name.push_back(*p >= L'a' && *p <= L'z' ? *p - 32 : *p);
    return name;
}

// The test's own environment with LANG and LC_ALL set to `lang` (when
// given) and the extra entries of the options, each replacing its name.
std::wstring EnvironmentWith(const RunOptions& options) {
    std::vector<std::wstring> extra = options.environment;
    if (!options.lang.empty()) {
        std::wstring wideLang(options.lang.begin(), options.lang.end());
        extra.push_back(L"LANG=" + wideLang);
        extra.push_back(L"LC_ALL=" + wideLang);
    }
    std::wstring block;
    LPWCH own = GetEnvironmentStringsW();
    for (const wchar_t* p = own; *p; p += lstrlenW(p) + 1) {
        bool replaced = false;
        for (const std::wstring& entry : extra) replaced = replaced || EntryName(p) == EntryName(entry.c_str());
        if (!replaced) block.append(p, static_cast<size_t>(lstrlenW(p)) + 1);
    }
    FreeEnvironmentStringsW(own);
    for (const std::wstring& entry : extra) {
        block += entry;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

bool StartDirect(const std::wstring& commandLine, const RunOptions& options, HANDLE out, Started* started) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (out != INVALID_HANDLE_VALUE || options.detached) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = options.detached ? NULL : GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out != INVALID_HANDLE_VALUE ? out : NULL;
        startup.hStdError = options.detached ? NULL : GetStdHandle(STD_ERROR_HANDLE);
    }
    std::wstring line = commandLine;  // CreateProcessW may write into it
    std::wstring environment = options.environment.empty() ? std::wstring() : EnvironmentWith(options);
    PROCESS_INFORMATION process = {};
    const DWORD console = options.detached ? DETACHED_PROCESS : 0;
    if (!CreateProcessW(NULL, &line[0], NULL, NULL, out != INVALID_HANDLE_VALUE,
                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | console,
                        environment.empty() ? NULL : &environment[0],
                        options.currentFolder.empty() ? NULL : options.currentFolder.c_str(), &startup, &process)) {
        ADD_FAILURE() << "cannot start " << Utf8(commandLine) << ": error " << GetLastError();
        return false;
    }
    started->process = process.hProcess;
    started->thread = process.hThread;
    started->processId = process.dwProcessId;
    return true;
}

// See RunOptions: the Unix side runs bench_starter.exe in the language, and
// the starter answers through a named mapping.
bool StartInLanguage(const std::wstring& commandLine, const RunOptions& options, const std::wstring& stdoutPath,
                     Started* started) {
    static LONG counter = 0;
    wchar_t base[32], mappingName[64], readyName[64];
    wsprintfW(base, L"bench-%lu-%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
    StartRequestNames(base, mappingName, readyName);

    if (commandLine.size() >= 32768 || options.currentFolder.size() >= MAX_PATH || stdoutPath.size() >= MAX_PATH) {
        ADD_FAILURE() << "start request too long";
        return false;
    }
    HANDLE mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(StartRequest), mappingName);
    HANDLE ready = CreateEventW(NULL, TRUE, FALSE, readyName);
    auto* request = mapping ? static_cast<StartRequest*>(
                                  MapViewOfFile(mapping, FILE_MAP_WRITE | FILE_MAP_READ, 0, 0, sizeof(StartRequest)))
                            : NULL;
    bool ok = false;
    if (request && ready) {
        ZeroMemory(request, sizeof(*request));
        request->size = sizeof(*request);
        lstrcpyW(request->commandLine, commandLine.c_str());
        lstrcpyW(request->currentFolder, options.currentFolder.c_str());
        lstrcpyW(request->stdoutPath, stdoutPath.c_str());

        std::wstring environment = EnvironmentWith(options);
        // wine from the Unix PATH, as the test run's wrapper has it. The
        // starter and its child keep none of the test program's Unix files
        // open: a child left behind must not hold up whoever reads them.
        std::wstring unixCommand = L"sh -c \"exec wine \\\"$0\\\" \\\"$1\\\" </dev/null >/dev/null 2>&1\" \"" +
                                   WindowsPath(BENCH_STARTER_EXE) + L"\" " + base;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION unix = {};
        if (!CreateProcessW(L"Z:\\bin\\sh", &unixCommand[0], NULL, NULL, FALSE, CREATE_UNICODE_ENVIRONMENT,
                            &environment[0], NULL, &startup, &unix)) {
            ADD_FAILURE() << "cannot run the starter from the Unix side: error " << GetLastError();
        } else if (WaitForSingleObject(ready, kStarterWaitMs) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the starter did not answer (language " << options.lang << ")";
        } else if (request->error) {
            ADD_FAILURE() << "cannot start " << Utf8(commandLine) << ": error " << request->error;
        } else {
            started->processId = request->processId;
            started->process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, request->processId);
            started->thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, request->threadId);
            ok = started->process && started->thread;
            if (!ok) ADD_FAILURE() << "cannot open the started process: error " << GetLastError();
        }
        // A Unix program has no Windows handles: whatever CreateProcessW left
        // in `unix` is no handle of ours (closing it closed one of ours).
    } else {
        ADD_FAILURE() << "cannot make the start request: error " << GetLastError();
    }
    if (request) UnmapViewOfFile(request);
    if (ready) CloseHandle(ready);
    if (mapping) CloseHandle(mapping);
    return ok;
}

}  // namespace

RunResult Run(const std::wstring& commandLine, const RunOptions& options) {
    RunResult result;

    std::wstring stdoutPath;
    HANDLE out = INVALID_HANDLE_VALUE;
    if (options.captureStdout) {
        wchar_t folder[MAX_PATH], path[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        GetTempFileNameW(folder, L"out", 0, path);
        stdoutPath = path;
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), NULL, TRUE};
        out = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, NULL);
        if (out == INVALID_HANDLE_VALUE) {
            ADD_FAILURE() << "cannot create the file for standard output";
            return result;
        }
    }

    Started started;
    result.started = options.lang.empty() ? StartDirect(commandLine, options, out, &started)
                                          : StartInLanguage(commandLine, options, stdoutPath, &started);
    if (result.started) {
        result.processId = started.processId;
        BoxRobot robot(started.processId, options.answers, options.whileShown);
        ResumeThread(started.thread);
        if (WaitForSingleObject(started.process, options.timeoutMs) != WAIT_OBJECT_0) {
            result.timedOut = true;
            TerminateProcess(started.process, 0xDEAD);
            WaitForSingleObject(started.process, 5000);
        }
        GetExitCodeProcess(started.process, &result.exitCode);
        result.boxes = robot.Finish();
    } else if (started.process) {
        TerminateProcess(started.process, 0xDEAD);
    }

    if (out != INVALID_HANDLE_VALUE) {
        SetFilePointer(out, 0, NULL, FILE_BEGIN);
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(out, chunk, sizeof(chunk), &got, NULL) && got > 0) result.stdoutBytes.append(chunk, got);
        CloseHandle(out);
        DeleteFileW(stdoutPath.c_str());
    }
    return result;
}

}  // namespace bench
