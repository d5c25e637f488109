#include "deploy.h"

#include "bounded_text.h"
#include "copy_folder.h"
#include "debug_trace.h"
#include "final_path.h"
#include "plain_file.h"
#include "scoped_handles.h"
#include "setup_copy.h"
#include "system_dlls.h"

#include <utility>

const wchar_t kDeployRecordKey[] = L"SOFTWARE\\KORVELL\\UpgradeDeploy";
const wchar_t kDeployLogName[] = L"UpgradeDeploy.log";

namespace {

const wchar_t kOldLogName[] = L"UpgradeDeploy.1.log";
const DWORD kMaxRunnerBytes = 1024 * 1024;
const size_t kLineCapacity = 1024;
const size_t kBoxLineCapacity = 3 * kBoxTextCapacity;
const BYTE kUtf8Mark[] = {0xEF, 0xBB, 0xBF};

// <Windows>\Logs\KORVELL: below the system's folder of logs, where users
// can create nothing (unlike %ProgramData%, where a user could make the
// folder first and own it). Made with the descriptor where missing, then
// opened as a real folder: no link or junction anywhere on its path.
FileHandle OpenStateFolder(wchar_t (&path)[kPathCapacity]) {
    wchar_t windows[kPathCapacity], logs[kPathCapacity];
    const UINT length = GetSystemWindowsDirectoryW(windows, kPathCapacity);
    if (length == 0 || length >= kPathCapacity || !FormatW(logs, L"%s\\Logs", windows) ||
        !FormatW(path, L"%s\\KORVELL", logs))
        return FileHandle();
    CreateDirectoryW(logs, NULL);  // Windows has it; it keeps the system's rights when made here
    // The helper's descriptor for its setup copy, for the same reason: only
    // SYSTEM and administrators change what is in it; users may read the
    // log and run the kept copy.
    const LocalMemory descriptor = ConvertCopyDescriptor();
    if (descriptor.valid()) {
        SECURITY_ATTRIBUTES security = {sizeof(security), descriptor.get(), FALSE};
        CreateDirectoryW(path, &security);
    }
    return OpenRealFolder(path, 0);
}

bool SetText(HKEY key, const wchar_t* name, const wchar_t* text) {
    const DWORD bytes = static_cast<DWORD>((TextLength(text) + 1) * sizeof(wchar_t));
    return sys::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) == ERROR_SUCCESS;
}

bool SetNumber(HKEY key, const wchar_t* name, DWORD number) {
    return sys::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number)) ==
           ERROR_SUCCESS;
}

// One line for each box: "<program>: [<caption>] <text>: pressed <button>".
bool FormatBoxLine(WideBuffer line, const SeenBox& box) {
    return FormatW(line, L"%s: [%s] %s%s: pressed %s", box.program, box.caption, box.text, box.cut ? L" (cut)" : L"",
                   ButtonName(box.answer.press));
}

// The boxes as one REG_MULTI_SZ value.
bool SetBoxes(HKEY key, const WatchedRun* run) {
    const size_t units = kMaxBoxesKept * kBoxLineCapacity + 1;
    HeapBlock block(units * sizeof(wchar_t));
    if (!block.valid()) return false;
    wchar_t* const all = static_cast<wchar_t*>(block.get());
    size_t used = 0;
    for (unsigned i = 0; run && i < run->boxCount; ++i) {
        wchar_t line[kBoxLineCapacity] = {};
        if (!FormatBoxLine(line, run->boxes[i])) continue;
        const size_t length = TextLength(line);
        for (size_t j = 0; j <= length; ++j) all[used + j] = line[j];
        used += length + 1;
    }
    all[used++] = 0;
    return sys::RegSetValueExW(key, L"Boxes", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(all),
                               static_cast<DWORD>(used * sizeof(wchar_t))) == ERROR_SUCCESS;
}

ErrorCode FirstErrorCode(const WatchedRun* run) {
    for (unsigned i = 0; run && i < run->boxCount; ++i)
        if (run->boxes[i].answer.kind == BoxKind::kProgramsError) return run->boxes[i].answer.code;
    return 0;
}

}  // namespace

void FormatUtcNow(wchar_t (&text)[32]) {
    SYSTEMTIME now;
    GetSystemTime(&now);
    // Always fits: 20 characters.
    static_cast<void>(FormatW(text, L"%04u-%02u-%02uT%02u:%02u:%02uZ", now.wYear, now.wMonth, now.wDay, now.wHour,
                              now.wMinute, now.wSecond));
}

RunLog::RunLog() = default;
RunLog::~RunLog() = default;

void RunLog::Open(const wchar_t* command, const wchar_t* firstLine) {
    FormatUtcNow(started_);
    folder_ = OpenStateFolder(folderPath_);
    wchar_t logPath[kPathCapacity];
    if (folder_.valid() && FormatW(logPath, L"%s\\%s", folderPath_, kDeployLogName)) {
        FileHandle log = OpenPlainFileToAppend(folder_.get(), logPath, kDeployLogName);
        LARGE_INTEGER size = {};
        if (log.valid() && GetFileSizeEx(log.get(), &size) && size.QuadPart >= kLogRotateBytes) {
            // One earlier generation is kept: the log stays bounded.
            log.Release();
            wchar_t oldPath[kPathCapacity];
            if (FormatW(oldPath, L"%s\\%s", folderPath_, kOldLogName))
                MoveFileExW(logPath, oldPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
            log = OpenPlainFileToAppend(folder_.get(), logPath, kDeployLogName);
            size.QuadPart = 0;
            if (log.valid()) GetFileSizeEx(log.get(), &size);
        }
        DWORD written = 0;
        if (log.valid() && size.QuadPart == 0) WriteFile(log.get(), kUtf8Mark, sizeof(kUtf8Mark), &written, NULL);
        log_ = std::move(log);
        if (log_.valid()) static_cast<void>(CopyText(logPath_, logPath));  // the same capacity
    }

    wchar_t line[kLineCapacity];
    // Without a log (no real folder of its own there: a link?) the record's
    // Log value stays empty.
    if (FormatW(line, L"%s %s: %s\n", started_, command, firstLine)) WriteTextLine(log_.get(), line, CP_UTF8);

    // Until the run ends, the record says that it has not: a runner ended
    // from outside leaves that behind.
    KeyHandle key;
    if (key.Create(HKEY_LOCAL_MACHINE, kDeployRecordKey, KEY_SET_VALUE) == ERROR_SUCCESS) {
        SetText(key.get(), L"Outcome", L"running");
        SetNumber(key.get(), L"ExitCode", kExitFailed);
        SetText(key.get(), L"Reason", L"the runner has not ended, or was ended before it could record its outcome");
        SetText(key.get(), L"Command", command);
        SetText(key.get(), L"Started", started_);
        SetText(key.get(), L"Ended", L"");
        SetText(key.get(), L"Log", logPath_);
    }
}

void RunLog::Line(const wchar_t* fmt, ...) {
    if (!log_.valid()) return;
    wchar_t line[kLineCapacity];
    va_list args;
    va_start(args, fmt);
    const bool formatted = VFormatW(line, fmt, args);
    va_end(args);
    // Indented below the run's first line, and ended.
    const size_t length = TextLength(line);
    if (!formatted || length + 3 >= kLineCapacity) return;
    for (size_t i = length + 1; i-- > 0;) line[i + 2] = line[i];
    line[0] = line[1] = L' ';
    line[length + 2] = L'\n';
    line[length + 3] = 0;
    WriteTextLine(log_.get(), line, CP_UTF8);
}

void RunLog::KeepRunner() {
    wchar_t own[kPathCapacity], kept[kPathCapacity], fresh[kPathCapacity];
    const DWORD got = GetModuleFileNameW(NULL, own, kPathCapacity);
    if (!folder_.valid() || got == 0 || got >= kPathCapacity ||
        !FormatW(kept, L"%s\\%s", folderPath_, kDeployExeName) || !FormatW(fresh, L"%s.new", kept)) {
        return;  // no state folder: the record's Runner value stays empty
    }
    if (SamePath(own, kept)) {
        static_cast<void>(CopyText(keptPath_, kept));
        return;
    }
    // Read once, shared with readers only, so that what is kept is what
    // was read whole.
    FileHandle source(CreateFileW(own, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
    LARGE_INTEGER size = {};
    if (!source.valid() || !GetFileSizeEx(source.get(), &size) || size.QuadPart <= 0 ||
        size.QuadPart > kMaxRunnerBytes) {
        Line(L"no copy of the runner kept: its own file cannot be read (Windows error %u)", GetLastError());
        return;
    }
    const DWORD bytes = static_cast<DWORD>(size.QuadPart);
    HeapBlock data(bytes);
    DWORD got2 = 0;
    if (!data.valid() || !ReadFile(source.get(), data.get(), bytes, &got2, NULL) || got2 != bytes) {
        Line(L"no copy of the runner kept: its own file cannot be read (Windows error %u)", GetLastError());
        return;
    }
    DeleteFileW(fresh);
    bool written = false;
    {
        FileHandle target(CreateFileW(fresh, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL));
        DWORD put = 0;
        written = target.valid() && WriteFile(target.get(), data.get(), bytes, &put, NULL) && put == bytes &&
                  FlushFileBuffers(target.get());
    }
    if (!written || !MoveFileExW(fresh, kept, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(fresh);
        Line(L"the runner's copy for detection rules was not replaced (Windows error %u)%s", error,
             GetFileAttributesW(kept) != INVALID_FILE_ATTRIBUTES ? L": the earlier one stays" : L"");
        if (GetFileAttributesW(kept) != INVALID_FILE_ATTRIBUTES) static_cast<void>(CopyText(keptPath_, kept));
        return;
    }
    static_cast<void>(CopyText(keptPath_, kept));
    Line(L"kept for detection rules: %s", kept);
}

DWORD RunLog::Close(DeployRecord& record, const Verdict& verdict) {
    wchar_t ended[32];
    FormatUtcNow(ended);
    KeyHandle key;
    bool recorded = key.Create(HKEY_LOCAL_MACHINE, kDeployRecordKey, KEY_SET_VALUE) == ERROR_SUCCESS;
    if (recorded) {
        // The outcome last: until it is there, the record says "running".
        const struct {
            const wchar_t* name;
            const wchar_t* text;
        } texts[] = {
            {L"Command", record.command},
            {L"Started", started_},
            {L"Ended", ended},
            {L"Medium", record.medium},
            {L"ProductGuid", record.guid},
            {L"MediumVersion", record.mediumVersion},
            {L"VersionBefore", record.versionBefore},
            {L"VersionAfter", record.versionAfter},
            {L"Decision", record.decision},
            {L"Registered", record.registered},
            {L"SetupCopy", record.setupCopy},
            {L"Log", logPath_},
            {L"Runner", keptPath_},
            {L"Reason", verdict.reason},
        };
        for (const auto& value : texts) recorded = SetText(key.get(), value.name, value.text) && recorded;
        recorded = SetBoxes(key.get(), record.run) && SetNumber(key.get(), L"ErrorCode", FirstErrorCode(record.run)) &&
                   SetNumber(key.get(), L"ExitCode", verdict.exitCode) &&
                   SetText(key.get(), L"Outcome", verdict.outcome) && recorded;
    }
    if (!recorded) Line(L"the record HKLM\\%s could not be written", kDeployRecordKey);
    Line(L"result: %u %s: %s", verdict.exitCode, verdict.outcome, verdict.reason);

    // For whoever reads standard output (a person, PDQ's output): the same.
    wchar_t line[kLineCapacity];
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (FormatW(line, L"UpgradeDeploy: %u %s: %s\n", verdict.exitCode, verdict.outcome, verdict.reason))
        WriteTraceLine(out, line);
    if (FormatW(line, L"Record: HKLM\\%s (32-bit view); log: %s\n", kDeployRecordKey, logPath_[0] ? logPath_ : L"none"))
        WriteTraceLine(out, line);
    return verdict.exitCode;
}
