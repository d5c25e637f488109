#include "trial_load.h"

#include "Purgekit.h"

#include "scoped_handles.h"
#include "system_dlls.h"

#include <string>
#include <vector>

const wchar_t kTrialLoadSwitch[] = L"--trial-load";

namespace {

const char* const kExportNames[2] = {PURGEKIT_REMOVE_FILSES_NAME, PURGEKIT_REMOVE_FILSE_SP_NAME};

// The verdict: the checker's value, then what the trial found.
const DWORD kNonceBytes = 16;
struct Verdict {
    BYTE nonce[kNonceBytes];
    DWORD result;  // kTrialLoaded with a bit for each export found, or kTrialNotLoaded
};
const DWORD kTrialLoaded = 0x4B50;
const DWORD kTrialNotLoaded = 0x4B60;
const DWORD kTrialKilled = 0x4B70;  // the exit code of what the job ends

LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

TrialOutcome Outcome(TrialOutcome::Kind kind, DWORD found = 0, DWORD exitCode = 0, DWORD windowsError = 0) {
    return TrialOutcome{kind, found, exitCode, windowsError};
}

TrialOutcome NotConfined() { return Outcome(TrialOutcome::kNotConfined, 0, 0, GetLastError()); }

std::wstring Hex(const BYTE* bytes, size_t count) {
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring text;
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// All `count` bytes through a handle opened for synchronous reads and writes.
bool ReadAll(HANDLE handle, void* to, DWORD count) {
    for (DWORD done = 0, got = 0; done < count; done += got)
        if (!ReadFile(handle, static_cast<BYTE*>(to) + done, count - done, &got, NULL) || !got) return false;
    return true;
}

// A copy of this program's token for the trial: Administrators only for
// denying access, every privilege removed but SeChangeNotifyPrivilege, and
// low integrity where the system keeps integrity levels (where it cannot be
// set the copy stays at this program's level).
bool RestrictedToken(FileHandle* token) {
    HANDLE own = NULL;
    if (!OpenProcessToken(GetCurrentProcess(),
                          TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT, &own))
        return false;
    const FileHandle ownToken(own);
    BYTE administrators[SECURITY_MAX_SID_SIZE], low[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(administrators);
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, NULL, administrators, &size)) return false;
    SID_AND_ATTRIBUTES denyOnly = {administrators, 0};
    // The privileges also named one by one, for a system that does not
    // take DISABLE_MAX_PRIVILEGE whole (Wine).
    DWORD needed = 0;
    GetTokenInformation(ownToken.get(), TokenPrivileges, NULL, 0, &needed);
    std::vector<BYTE> held(needed > sizeof(TOKEN_PRIVILEGES) ? needed : sizeof(TOKEN_PRIVILEGES));
    TOKEN_PRIVILEGES* privileges = reinterpret_cast<TOKEN_PRIVILEGES*>(held.data());
    if (!GetTokenInformation(ownToken.get(), TokenPrivileges, privileges, static_cast<DWORD>(held.size()), &needed))
        return false;
    LUID changeNotify = {};
    if (!LookupPrivilegeValueW(NULL, SE_CHANGE_NOTIFY_NAME, &changeNotify)) return false;
    std::vector<LUID_AND_ATTRIBUTES> removed;
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        const LUID luid = privileges->Privileges[i].Luid;
        if (luid.LowPart != changeNotify.LowPart || luid.HighPart != changeNotify.HighPart)
            removed.push_back(LUID_AND_ATTRIBUTES{luid, 0});
    }
    HANDLE restricted = NULL;
    if (!CreateRestrictedToken(ownToken.get(), DISABLE_MAX_PRIVILEGE, 1, &denyOnly, static_cast<DWORD>(removed.size()),
                               removed.empty() ? NULL : removed.data(), 0, NULL, &restricted))
        return false;
    *token = FileHandle(restricted);
    size = sizeof(low);
    TOKEN_MANDATORY_LABEL label = {{low, SE_GROUP_INTEGRITY}};
    if (CreateWellKnownSid(WinLowLabelSid, NULL, low, &size))
        static_cast<void>(
            SetTokenInformation(token->get(), TokenIntegrityLevel, &label, sizeof(label) + GetLengthSid(low)));
    return true;
}

// A pipe of one instance, this program's end read and written overlapped,
// and the other end opened here as the one handle the trial inherits.
bool TrialPipe(FileHandle* ours, FileHandle* theirs) {
    BYTE random[8];
    if (!sys::SystemFunction036(random, sizeof(random))) return false;
    const std::wstring name =
        L"\\\\.\\pipe\\korvell-trial-" + std::to_wstring(GetCurrentProcessId()) + L"-" + Hex(random, sizeof(random));
    *ours = FileHandle(CreateNamedPipeW(name.c_str(),
                                        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                        sizeof(Verdict), sizeof(Verdict), 0, NULL));
    if (!ours->valid()) return false;
    SECURITY_ATTRIBUTES inherited = {sizeof(inherited), NULL, TRUE};
    *theirs =
        FileHandle(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0, NULL));
    return theirs->valid();
}

// The trial process, suspended, in `job`: its only inherited handle the
// pipe's end, its standard handles none, no console, the system folder its
// current folder.
bool StartSuspended(HANDLE token, HANDLE pipe, HANDLE job, const wchar_t* library, PROCESS_INFORMATION* process) {
    wchar_t self[MAX_PATH], system[MAX_PATH];
    const DWORD length = GetModuleFileNameW(NULL, self, MAX_PATH);
    const UINT systemLength = GetSystemDirectoryW(system, MAX_PATH);
    if (!length || length >= MAX_PATH || !systemLength || systemLength >= MAX_PATH) return false;
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + kTrialLoadSwitch + L" " +
                           std::to_wstring(reinterpret_cast<UINT_PTR>(pipe)) + L" \"" + library + L"\"";
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(NULL, 1, 0, &size);
    std::vector<BYTE> list(size ? size : 1);
    const LPPROC_THREAD_ATTRIBUTE_LIST attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return false;
    const bool listed =
        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &pipe, sizeof(pipe), NULL, NULL);
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.lpAttributeList = attributes;
    const bool started =
        listed && CreateProcessAsUserW(token, self, &command[0], NULL, NULL, TRUE,
                                       CREATE_SUSPENDED | DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT, NULL, system,
                                       &startup.StartupInfo, process);
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!started) {
        SetLastError(error);
        return false;
    }
    if (AssignProcessToJobObject(job, process->hProcess)) return true;
    const DWORD refused = GetLastError();
    TerminateProcess(process->hProcess, kTrialKilled);
    CloseHandle(process->hThread);
    CloseHandle(process->hProcess);
    SetLastError(refused);
    return false;
}

// The time left of the trial that started at `start`.
DWORD Left(DWORD start) {
    const DWORD spent = GetTickCount() - start;
    return spent < kTrialMilliseconds ? kTrialMilliseconds - spent : 0;
}

// The trial's verdict from the pipe, until the trial ends or its time runs
// out; a record without the checker's value (what the library may have
// written there) is passed over. False when none came.
bool AwaitVerdict(HANDLE pipe, HANDLE process, const BYTE* nonce, DWORD start, DWORD* result) {
    FileHandle event(CreateEventW(NULL, TRUE, FALSE, NULL));
    if (!event.valid()) return false;
    for (;;) {
        Verdict verdict = {};
        for (DWORD done = 0; done < sizeof(verdict);) {
            OVERLAPPED read = {};
            read.hEvent = event.get();
            DWORD got = 0;
            if (!ReadFile(pipe, reinterpret_cast<BYTE*>(&verdict) + done, sizeof(verdict) - done, NULL, &read) &&
                GetLastError() != ERROR_IO_PENDING)
                return false;
            const HANDLE waits[2] = {event.get(), process};
            if (WaitForMultipleObjects(2, waits, FALSE, Left(start)) != WAIT_OBJECT_0) {
                CancelIo(pipe);
                GetOverlappedResult(pipe, &read, &got, TRUE);
                return false;
            }
            if (!GetOverlappedResult(pipe, &read, &got, FALSE) || !got) return false;
            done += got;
        }
        bool ours = verdict.result == kTrialNotLoaded || (verdict.result & ~3u) == kTrialLoaded;
        for (DWORD i = 0; i < kNonceBytes; ++i) ours = ours && verdict.nonce[i] == nonce[i];
        if (ours) {
            *result = verdict.result;
            return true;
        }
    }
}

}  // namespace

TrialOutcome RunTrialLoad(const wchar_t* path) {
    BYTE nonce[kNonceBytes];
    if (!sys::SystemFunction036(nonce, sizeof(nonce))) return NotConfined();
    FileHandle token, ours, theirs;
    if (!RestrictedToken(&token) || !TrialPipe(&ours, &theirs)) return NotConfined();
    FileHandle job(CreateJobObjectW(NULL, NULL));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job.valid() || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits)))
        return NotConfined();
    PROCESS_INFORMATION started = {};
    if (!StartSuspended(token.get(), theirs.get(), job.get(), path, &started)) return NotConfined();
    const FileHandle thread(started.hThread), process(started.hProcess);
    // The trial's end is its own now: when it ends, the pipe breaks.
    theirs.Release();

    OVERLAPPED write = {};
    FileHandle written(CreateEventW(NULL, TRUE, FALSE, NULL));
    write.hEvent = written.get();
    DWORD sent = 0;
    const bool told =
        written.valid() &&
        (WriteFile(ours.get(), nonce, sizeof(nonce), NULL, &write) || GetLastError() == ERROR_IO_PENDING) &&
        GetOverlappedResult(ours.get(), &write, &sent, TRUE) && sent == sizeof(nonce);
    DWORD result = 0;
    const DWORD start = GetTickCount();
    const bool answered = told && ResumeThread(thread.get()) != static_cast<DWORD>(-1) &&
                          AwaitVerdict(ours.get(), process.get(), nonce, start, &result);
    // Without a verdict: how the trial ended, if it did within its time.
    DWORD exitCode = 0;
    const bool ended = !answered && WaitForSingleObject(process.get(), Left(start)) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process.get(), &exitCode);
    // Whatever the trial and what it started still do: ended now.
    TerminateJobObject(job.get(), kTrialKilled);
    WaitForSingleObject(process.get(), 5000);
    job.Release();
    if (answered)
        return result == kTrialNotLoaded ? Outcome(TrialOutcome::kNotLoaded)
                                         : Outcome(TrialOutcome::kLoaded, result & 3u);
    if (!ended) return Outcome(TrialOutcome::kHung);
    return Outcome(TrialOutcome::kEnded, 0, exitCode);
}

int TrialLoadLibrary(const wchar_t* pipeText, const wchar_t* path) {
    // A crash ends the process with its code: no box, no debugger.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnCrash);
    UINT_PTR value = 0;
    for (const wchar_t* p = pipeText; *p; ++p) {
        if (*p < L'0' || *p > L'9') return static_cast<int>(kTrialNotLoaded);
        value = value * 10 + static_cast<UINT_PTR>(*p - L'0');
    }
    const HANDLE pipe = reinterpret_cast<HANDLE>(value);
    // The checker's value is read before the library can run.
    Verdict verdict = {};
    if (!ReadAll(pipe, verdict.nonce, kNonceBytes)) return static_cast<int>(kTrialNotLoaded);
    verdict.result = kTrialNotLoaded;
    LibraryHandle library(LoadLibraryAtPath(path));
    if (library.valid()) {
        DWORD found = 0;
        for (DWORD i = 0; i < 2; ++i)
            if (GetProcAddress(library.get(), kExportNames[i])) found |= 1u << i;
        library.Release();  // the library's own unloading is part of the trial
        verdict.result = kTrialLoaded | found;
    }
    DWORD written = 0;
    WriteFile(pipe, &verdict, sizeof(verdict), &written, NULL);
    SecureZeroMemory(&verdict, sizeof(verdict));
    return 0;
}
