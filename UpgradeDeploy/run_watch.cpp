#include "deploy.h"

#include "bounded_text.h"
#include "scoped_handles.h"
#include "system_dlls.h"

#include <new>
#include <stddef.h>
#include <utility>

namespace {

const DWORD kPollMs = 100;
const DWORD kReanswerMs = 1000;       // a box still there after its answer gets it again
const UINT kMessageTimeoutMs = 2000;  // for a box of a process that hangs
const DWORD kEndRounds = 50;          // of kPollMs, to end what is left at the end
const UINT kEndedExitCode = ERROR_TIMEOUT;
const unsigned kMaxTracked = 64;
const unsigned kMaxAnswered = 32;
const unsigned kMaxListed = 64;
const unsigned kNameLooks = 50;  // of kPollMs at least

enum class Kind {
    kProgram,   // waited for
    kDesktop,   // Explorer: Wine starts its desktop as a child of the first process that needs one, and it
                // lives on; on Windows a folder window opened by an installer does the same
    kDebugger,  // started for a crash: the crash it is
};

struct Tracked {
    DWORD id;
    HANDLE handle;  // null until it could be opened
    Kind kind;
    bool named;  // its name is known, or it left the job without one
    unsigned looks;
};

struct Answered {
    HWND window;
    int id;
    DWORD at;
};

// JOBOBJECT_BASIC_PROCESS_ID_LIST with room for kMaxListed ids: the
// system's declares one, and reading past it would leave the array.
struct ProcessList {
    DWORD NumberOfAssignedProcesses;
    DWORD NumberOfProcessIdsInList;
    ULONG_PTR ProcessIdList[kMaxListed];
};
static_assert(offsetof(ProcessList, ProcessIdList) == offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList),
              "the list must be laid out as the system's");

bool IsName(const wchar_t* path, size_t folderLength, const wchar_t* name) {
    return CompareNoCaseAscii(path + folderLength, name) == 0;
}

// The file name of `path` from its last separator.
const wchar_t* FileNameOf(const wchar_t* path) {
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\') name = p + 1;
    return name;
}

// `path` is <Windows>\<name> or <Windows>\system32\<name>.
bool IsSystemProgram(const wchar_t* path, const wchar_t* name) {
    wchar_t windows[kPathCapacity], system[kPathCapacity];
    const UINT length = GetSystemWindowsDirectoryW(windows, kPathCapacity);
    if (length == 0 || length >= kPathCapacity || !FormatW(system, L"%s\\system32\\", windows) ||
        !AppendText(windows, L"\\"))
        return false;
    const wchar_t* folders[] = {windows, system};
    for (const wchar_t* folder : folders) {
        const size_t n = TextLength(folder);
        if (CompareNoCaseAscii(path, n, folder, n) == 0 && IsName(path, n, name)) return true;
    }
    return false;
}

// Control characters (a box's line breaks) become blanks: one record line.
void KeepOneLine(wchar_t* text) {
    for (; *text; ++text)
        if (*text < 0x20) *text = L' ';
}

class Watch {
public:
    Watch(RunLog& log, WatchedRun& run) : log_(log), run_(run) {}
    ~Watch() {
        for (unsigned i = 0; i < trackedCount_; ++i)
            if (tracked_[i].handle) CloseHandle(tracked_[i].handle);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    bool Start(const wchar_t* application, wchar_t* commandLine, const wchar_t* currentFolder);
    void Wait(DWORD limitMs);

private:
    bool MakeJob();
    void Track(DWORD id);
    void Name(Tracked& entry);
    DWORD ListedCount() const;
    void TrackListed();
    bool AllEnded();
    void EndAll();
    void LookForBoxes();
    void Answer(HWND box, DWORD processId);
    static BOOL CALLBACK EachWindow(HWND window, LPARAM param);
    bool IsTracked(DWORD id) const;

    RunLog& log_;
    WatchedRun& run_;
    FileHandle job_, port_, process_, thread_;
    Tracked tracked_[kMaxTracked] = {};
    unsigned trackedCount_ = 0;
    Answered answered_[kMaxAnswered] = {};
    unsigned answeredCount_ = 0;
    ProcessList listed_ = {};
};

bool Watch::MakeJob() {
    job_ = FileHandle(CreateJobObjectW(NULL, NULL));
    port_ = FileHandle(CreateIoCompletionPort(INVALID_HANDLE_VALUE, NULL, 0, 1));
    if (!job_.valid() || !port_.valid()) return false;
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {job_.get(), port_.get()};
    // Nothing outlives a runner that is ended from outside (a deployment
    // tool's own time limit); no crash waits for a debugger's box; and a
    // program that asks to leave the job may, rather than fail to start.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                              JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION |
                                              JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    return SetInformationJobObject(job_.get(), JobObjectAssociateCompletionPortInformation, &association,
                                   sizeof(association)) &&
           SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits));
}

bool Watch::Start(const wchar_t* application, wchar_t* commandLine, const wchar_t* currentFolder) {
    if (!MakeJob()) {
        run_.startError = GetLastError();
        return false;
    }
    // Suspended until it is in the job, so that nothing it starts escapes.
    // A runner that a deployment tool keeps in a job of its own gets a job
    // inside that one (Windows 8 and later); where jobs do not nest
    // (Windows 7), its child must leave the tool's job to enter this one.
    const DWORD tries[] = {0, CREATE_BREAKAWAY_FROM_JOB};
    for (DWORD extra : tries) {
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION started = {};
        if (!CreateProcessW(application, commandLine, NULL, NULL, FALSE, CREATE_SUSPENDED | extra, NULL, currentFolder,
                            &startup, &started)) {
            run_.startError = GetLastError();
            continue;
        }
        FileHandle process(started.hProcess), thread(started.hThread);
        if (!AssignProcessToJobObject(job_.get(), process.get())) {
            run_.startError = GetLastError();
            TerminateProcess(process.get(), kEndedExitCode);
            continue;
        }
        process_ = std::move(process);
        thread_ = std::move(thread);
        run_.started = true;
        run_.startError = 0;
        Track(started.dwProcessId);
        TrackListed();
        ResumeThread(thread_.get());
        return true;
    }
    return false;
}

bool Watch::IsTracked(DWORD id) const {
    for (unsigned i = 0; i < trackedCount_; ++i)
        if (tracked_[i].id == id) return true;
    return false;
}

void Watch::Track(DWORD id) {
    if (id == 0 || IsTracked(id) || trackedCount_ == kMaxTracked) return;
    Tracked& entry = tracked_[trackedCount_++];
    entry.id = id;
    entry.kind = Kind::kProgram;
    entry.handle = NULL;
    entry.named = false;  // named on the next look at the job's list
    entry.looks = 0;
}

// A process just made may not open or tell its name yet: asked again on
// every look until it does, or until it has left the job unnamed.
void Watch::Name(Tracked& entry) {
    if (entry.named) return;
    if (!entry.handle)
        entry.handle =
            OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, entry.id);
    const bool gone = entry.handle ? WaitForSingleObject(entry.handle, 0) == WAIT_OBJECT_0
                                   : GetLastError() == ERROR_INVALID_PARAMETER;
    wchar_t path[kPathCapacity] = {};
    DWORD length = kPathCapacity;
    const bool known = entry.handle && QueryFullProcessImageNameW(entry.handle, 0, path, &length);
    if (!known && !gone && ++entry.looks < kNameLooks) return;
    entry.named = true;
    const wchar_t* name = known ? FileNameOf(path) : L"(its name could not be read)";
    if (known && IsSystemProgram(path, L"explorer.exe")) entry.kind = Kind::kDesktop;
    if (CompareNoCaseAscii(name, L"winedbg.exe") == 0 || CompareNoCaseAscii(name, L"WerFault.exe") == 0) {
        entry.kind = Kind::kDebugger;
        run_.crashed = true;
    }
    if (entry.kind != Kind::kDesktop) ++run_.processes;
    run_.helperRan = run_.helperRan || CompareNoCaseAscii(name, kHelperExeName) == 0;
    run_.setupRan = run_.setupRan || CompareNoCaseAscii(name, kSetupExeName) == 0;
    log_.Line(L"process %u: %s%s", static_cast<unsigned>(entry.id), name,
              entry.kind == Kind::kDesktop    ? L" (the desktop: not waited for)"
              : entry.kind == Kind::kDebugger ? L" (a debugger: a program crashed)"
                                              : L"");
}

DWORD Watch::ListedCount() const {
    return listed_.NumberOfProcessIdsInList < kMaxListed ? listed_.NumberOfProcessIdsInList : kMaxListed;
}

void Watch::TrackListed() {
    listed_.NumberOfAssignedProcesses = kMaxListed;
    listed_.NumberOfProcessIdsInList = 0;
    if (!QueryInformationJobObject(job_.get(), JobObjectBasicProcessIdList, &listed_, sizeof(listed_), NULL))
        listed_.NumberOfProcessIdsInList = 0;
    const DWORD count = ListedCount();
    for (DWORD i = 0; i < count; ++i) Track(static_cast<DWORD>(listed_.ProcessIdList[i]));
    for (unsigned i = 0; i < trackedCount_; ++i) Name(tracked_[i]);
}

bool Watch::AllEnded() {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    if (!QueryInformationJobObject(job_.get(), JobObjectBasicAccountingInformation, &accounting, sizeof(accounting),
                                   NULL))
        return false;
    DWORD desktops = 0;
    for (unsigned i = 0; i < trackedCount_; ++i)
        if (tracked_[i].kind == Kind::kDesktop && tracked_[i].handle &&
            WaitForSingleObject(tracked_[i].handle, 0) == WAIT_TIMEOUT)
            ++desktops;
    return accounting.ActiveProcesses <= desktops;
}

void Watch::EndAll() {
    for (DWORD round = 0; round < kEndRounds; ++round) {
        TrackListed();
        for (unsigned i = 0; i < trackedCount_; ++i)
            if (tracked_[i].kind != Kind::kDesktop && tracked_[i].handle)
                TerminateProcess(tracked_[i].handle, kEndedExitCode);
        if (AllEnded()) return;
        Sleep(kPollMs);
    }
    run_.leftRunning = true;
}

BOOL CALLBACK Watch::EachWindow(HWND window, LPARAM param) {
    Watch* watch = reinterpret_cast<Watch*>(param);
    DWORD owner = 0;
    sys::GetWindowThreadProcessId(window, &owner);
    if (!watch->IsTracked(owner) || !sys::IsWindowVisible(window)) return TRUE;
    wchar_t className[8] = {};
    if (sys::GetClassNameW(window, className, 8) != 6 || !TextEquals(className, L"#32770")) return TRUE;
    for (unsigned i = 0; i < watch->answeredCount_; ++i)
        if (watch->answered_[i].window == window) return TRUE;
    watch->Answer(window, owner);
    return TRUE;
}

// A window's text, cut to the buffer; `*cut` when it was longer.
void ReadWindowText(HWND window, wchar_t (&text)[kBoxTextCapacity], bool* cut) {
    text[0] = 0;
    if (!window) return;
    DWORD_PTR length = 0, copied = 0;
    const UINT flags = SMTO_ABORTIFHUNG | SMTO_BLOCK;
    if (sys::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, flags, kMessageTimeoutMs, &length) &&
        length >= kBoxTextCapacity)
        *cut = true;
    if (!sys::SendMessageTimeoutW(window, WM_GETTEXT, kBoxTextCapacity, reinterpret_cast<LPARAM>(text), flags,
                                  kMessageTimeoutMs, &copied) ||
        copied >= kBoxTextCapacity)
        copied = 0;
    text[copied] = 0;
    KeepOneLine(text);
}

void Watch::Answer(HWND window, DWORD processId) {
    HeapBlock block(sizeof(SeenBox));
    if (!block.valid()) return;
    SeenBox& box = *new (block.get()) SeenBox();
    box.cut = false;
    ReadWindowText(window, box.caption, &box.cut);
    ReadWindowText(sys::GetDlgItem(window, 0xFFFF), box.text, &box.cut);
    BoxButtons buttons;
    for (int id = IDOK; id <= IDCONTINUE; ++id) {
        HWND button = sys::GetDlgItem(window, id);
        if (!button || !sys::IsWindowVisible(button)) continue;
        buttons.shown |= 1u << id;
        // Wine answers DM_GETDEFID with IDOK for every box; the style tells.
        if ((static_cast<DWORD>(sys::GetWindowLongW(button, GWL_STYLE)) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            buttons.defaultId = id;
    }

    wchar_t path[kPathCapacity] = {};
    DWORD length = kPathCapacity;
    FileHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process.valid() || !QueryFullProcessImageNameW(process.get(), 0, path, &length)) path[0] = 0;
    static_cast<void>(FormatW(box.program, L"%s", path[0] ? FileNameOf(path) : L"?"));
    if (!box.program[0]) static_cast<void>(CopyText(box.program, L"?"));

    box.answer = AnswerBox(box.program, box.caption, box.text, buttons);

    log_.Line(L"box of %s: [%s] %s%s: pressed %s", box.program, box.caption, box.text, box.cut ? L" (cut)" : L"",
              ButtonName(box.answer.press));
    ++run_.boxesSeen;
    if (run_.boxCount < kMaxBoxesKept) run_.boxes[run_.boxCount++] = box;

    if (answeredCount_ < kMaxAnswered) answered_[answeredCount_++] = Answered{window, box.answer.press, GetTickCount()};
    if (box.answer.press) {
        DWORD_PTR ignored = 0;
        sys::SendMessageTimeoutW(sys::GetDlgItem(window, box.answer.press), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG,
                                 kMessageTimeoutMs, &ignored);
    }
}

void Watch::LookForBoxes() {
    unsigned kept = 0;
    for (unsigned i = 0; i < answeredCount_; ++i) {
        Answered answered = answered_[i];
        if (!sys::IsWindow(answered.window) || !sys::IsWindowVisible(answered.window)) continue;
        if (answered.id && GetTickCount() - answered.at >= kReanswerMs) {
            // The click did not close it: say it the way the dialog hears it.
            sys::PostMessageW(answered.window, WM_COMMAND, MAKEWPARAM(answered.id, BN_CLICKED),
                              reinterpret_cast<LPARAM>(sys::GetDlgItem(answered.window, answered.id)));
            answered.at = GetTickCount();
        }
        answered_[kept++] = answered;
    }
    answeredCount_ = kept;
    sys::EnumWindows(EachWindow, reinterpret_cast<LPARAM>(this));
}

void Watch::Wait(DWORD limitMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD message = 0, wait = kPollMs;
        ULONG_PTR key = 0;
        LPOVERLAPPED data = NULL;
        // The job's news wakes the loop at once: a new process, an ending.
        while (GetQueuedCompletionStatus(port_.get(), &message, &key, &data, wait)) {
            wait = 0;
            const DWORD id = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(data));
            if (message == JOB_OBJECT_MSG_NEW_PROCESS) Track(id);
            if (message == JOB_OBJECT_MSG_ABNORMAL_EXIT_PROCESS) run_.crashed = true;
        }
        TrackListed();
        LookForBoxes();
        run_.elapsedMs = GetTickCount() - start;
        if (run_.crashed) {
            EndAll();
            break;
        }
        if (AllEnded()) break;
        if (run_.elapsedMs >= limitMs) {
            run_.timedOut = true;
            EndAll();
            break;
        }
    }
    run_.elapsedMs = GetTickCount() - start;
    GetExitCodeProcess(process_.get(), &run_.exitCode);
}

}  // namespace

void RunWatched(const wchar_t* application, wchar_t* commandLine, const wchar_t* currentFolder,
                unsigned timeLimitSeconds, RunLog& log, WatchedRun* run) {
    HeapBlock block(sizeof(Watch));
    if (!block.valid()) {
        run->startError = ERROR_NOT_ENOUGH_MEMORY;
        return;
    }
    Watch* watch = new (block.get()) Watch(log, *run);
    if (watch->Start(application, commandLine, currentFolder)) watch->Wait(timeLimitSeconds * 1000u);
    watch->~Watch();
}
