#include "setup_walk.h"

#include "bounded_text.h"
#include "scoped_handles.h"

#include <new>

namespace {

bool IsDotName(const wchar_t* name) { return name[0] == L'.' && (!name[1] || (name[1] == L'.' && !name[2])); }

// What a listing of a folder can hold, and nothing that would reach
// elsewhere when joined to a path.
bool IsPlainName(const wchar_t* name) {
    if (!name[0]) return false;
    for (const wchar_t* p = name; *p; ++p)
        if (*p == L'\\' || *p == L'/' || *p == L':') return false;
    return true;
}

class Walk {
public:
    Walk(DWORD fileAccess, SetupCopyVisitor& visitor, SetupCopyPlan& plan)
        : fileAccess_(fileAccess), visitor_(visitor), plan_(plan) {}

    Result Run(const wchar_t* setupFolder) {
        // The setup folder itself is taken as the administrator gave it (a
        // mapped drive, a subst drive); what it holds is not.
        FileHandle root(CreateFileW(setupFolder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                    NULL));
        BY_HANDLE_FILE_INFORMATION info;
        if (!root.valid() || !GetFileInformationByHandle(root.get(), &info))
            return Stop(CopyStop::kNotCopied, kErrSetupCopyNotCopied, GetLastError());
        if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return Stop(CopyStop::kNotCopied, kErrSetupCopyNotCopied, ERROR_DIRECTORY);
        if (!FinalPathOf(root.get(), source_)) return Stop(CopyStop::kTooLong, kErrSetupCopyRefused);
        sourceLength_ = TextLength(source_);
        return Entries(0);
    }

private:
    Result Stop(CopyStop why, ErrorCode code, DWORD windowsError = 0) {
        if (plan_.stop == CopyStop::kNone) {
            plan_.stop = why;
            static_cast<void>(CopyText(plan_.stoppedAt, relative_));  // the same capacity
        }
        return Fail(code, windowsError);
    }

    // The entries of the folder at source_, `depth` levels below the setup folder.
    Result Entries(unsigned depth) {
        const size_t folderLength = sourceLength_;
        if (!AppendName(source_, &sourceLength_, L"*")) return Stop(CopyStop::kTooLong, kErrSetupCopyRefused);
        WIN32_FIND_DATAW found;
        SearchHandle search(FindFirstFileW(source_, &found));
        const DWORD firstError = GetLastError();
        source_[folderLength] = 0;
        sourceLength_ = folderLength;
        if (!search.valid())
            return firstError == ERROR_FILE_NOT_FOUND ? Done()
                                                      : Stop(CopyStop::kNotCopied, kErrSetupCopyNotCopied, firstError);
        do {
            if (IsDotName(found.cFileName) || (depth == 0 && IsLeftOutOfSetupCopy(found.cFileName))) continue;
            const Result result = Entry(found, depth);
            if (!result.ok()) return result;
        } while (FindNextFileW(search.get(), &found));
        const DWORD end = GetLastError();
        return end == ERROR_NO_MORE_FILES ? Done() : Stop(CopyStop::kNotCopied, kErrSetupCopyNotCopied, end);
    }

    Result Entry(const WIN32_FIND_DATAW& found, unsigned depth) {
        const size_t sourceLength = sourceLength_, relativeLength = relativeLength_;
        const Result result = Inspect(found, depth);
        source_[sourceLength] = 0;
        sourceLength_ = sourceLength;
        relative_[relativeLength] = 0;
        relativeLength_ = relativeLength;
        return result;
    }

    Result Inspect(const WIN32_FIND_DATAW& found, unsigned depth) {
        const wchar_t* name = found.cFileName;
        const bool appended = AppendName(source_, &sourceLength_, name);
        const bool relativeFits =
            relativeLength_ == 0 ? CopyText(relative_, name) : AppendName(relative_, &relativeLength_, name);
        relativeLength_ = TextLength(relative_);
        if (!appended || !relativeFits) return Stop(CopyStop::kTooLong, kErrSetupCopyRefused);
        if (++entries_ > kMaxCopyEntries) return Stop(CopyStop::kTooMany, kErrSetupCopyRefused);
        if (!IsPlainName(name)) return Stop(CopyStop::kName, kErrSetupCopyRefused);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Stop(CopyStop::kLink, kErrSetupCopyRefused);

        // A folder is held without delete sharing while the walk is inside,
        // so that it cannot be renamed or replaced meanwhile; a file is read
        // without write sharing, so that nobody writes it meanwhile (access
        // to its attributes alone, the plan's, shares everything).
        const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const DWORD access = folder ? FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES : fileAccess_;
        const DWORD share = folder ? FILE_SHARE_READ | FILE_SHARE_WRITE
                            : (access & ~static_cast<DWORD>(FILE_READ_ATTRIBUTES))
                                ? FILE_SHARE_READ
                                : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        FileHandle entry(CreateFileW(source_, access, share, NULL, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL));
        BY_HANDLE_FILE_INFORMATION info;
        if (!entry.valid() || !GetFileInformationByHandle(entry.get(), &info))
            return Stop(CopyStop::kNotCopied, kErrSetupCopyNotCopied, GetLastError());
        wchar_t final[kCopyPathCapacity];
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder ||
            (!folder && info.nNumberOfLinks > 1) || !FinalPathOf(entry.get(), final) || !SamePath(final, source_))
            return Stop(CopyStop::kLink, kErrSetupCopyRefused);

        Result visited = Done();
        if (folder) {
            if (depth + 1 > kMaxCopyDepth) return Stop(CopyStop::kTooDeep, kErrSetupCopyRefused);
            ++plan_.folders;
            visited = visitor_.Folder(relative_);
            if (visited.ok()) return Entries(depth + 1);
        } else {
            const ULONGLONG size = (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
            ++plan_.files;
            plan_.bytes += size;
            visited = visitor_.File(relative_, entry.get(), size);
        }
        return visited.ok() ? Done() : Stop(CopyStop::kNotCopied, visited.code, visited.windowsError);
    }

    const DWORD fileAccess_;
    SetupCopyVisitor& visitor_;
    SetupCopyPlan& plan_;
    wchar_t source_[kCopyPathCapacity] = {};
    size_t sourceLength_ = 0;
    wchar_t relative_[kCopyPathCapacity] = {};
    size_t relativeLength_ = 0;
    unsigned entries_ = 0;
};

class Counting : public SetupCopyVisitor {
public:
    Result Folder(const wchar_t*) override { return Done(); }
    Result File(const wchar_t*, HANDLE, ULONGLONG) override { return Done(); }
};

}  // namespace

bool IsLeftOutOfSetupCopy(const wchar_t* name) {
    return CompareNoCaseAscii(name, kLauncherExeName) == 0 || CompareNoCaseAscii(name, L"UpgradeMOXI.log") == 0 ||
           CompareNoCaseAscii(name, kUpgradeFolderName) == 0;
}

Result WalkSetupFolder(const wchar_t* setupFolder, DWORD fileAccess, SetupCopyVisitor& visitor, SetupCopyPlan* plan) {
    // Its two paths are on the heap, so that no frame of the programs
    // outgrows a page of the stack.
    HeapBlock block(sizeof(Walk));
    if (!block.valid()) return Fail(kErrSetupCopyNotCopied, ERROR_NOT_ENOUGH_MEMORY);
    Walk* walk = new (block.get()) Walk(fileAccess, visitor, *plan);
    const Result result = walk->Run(setupFolder);
    walk->~Walk();
    return result;
}

Result PlanSetupCopy(const wchar_t* setupFolder, SetupCopyPlan* plan) {
    Counting counting;
    return WalkSetupFolder(setupFolder, FILE_READ_ATTRIBUTES, counting, plan);
}

bool FinalPathOf(HANDLE handle, WideBuffer path) {
    const DWORD n = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.capacity()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return n > 0 && n < path.capacity();
}

bool SamePath(const wchar_t* a, const wchar_t* b) { return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL; }

bool AppendName(WideBuffer buffer, size_t* length, const wchar_t* name) {
    wchar_t* const path = buffer.data();
    const bool separator = *length == 0 || path[*length - 1] != L'\\';
    const size_t nameLength = TextLength(name);
    if (*length + (separator ? 1 : 0) + nameLength >= buffer.capacity()) return false;
    if (separator) path[(*length)++] = L'\\';
    for (size_t i = 0; i <= nameLength; ++i) path[*length + i] = name[i];
    *length += nameLength;
    return true;
}
