#include "setup_walk.h"

#include "bounded_text.h"
#include "folder_handles.h"
#include "scoped_handles.h"

#include <new>

namespace {

const NTSTATUS kNotADirectory = static_cast<NTSTATUS>(0xC0000103);
const NTSTATUS kFileIsADirectory = static_cast<NTSTATUS>(0xC00000BA);

// A file whose allocation falls this far short of its size has holes (a
// sparse file) or is compressed: the copy writes all of it.
const ULONGLONG kHoleBytes = 1024 * 1024;

// What a listing of a folder can hold, and nothing that would reach
// elsewhere when joined to a path.
bool IsPlainName(const wchar_t* name) {
    if (!name[0]) return false;
    for (const wchar_t* p = name; *p; ++p)
        if (*p == L'\\' || *p == L'/' || *p == L':') return false;
    return true;
}

// The entry's path on its volume: the setup folder's own, then the
// relative part; room for both at their longest.
const size_t kVolumePathCapacity = kPathCapacity + kCopyPathCapacity;

class Walk {
public:
    Walk(WalkChecks checks, SetupCopyVisitor* visitor, SetupCopyPlan& plan)
        : checks_(visitor ? WalkChecks::kEntries : checks),
          visitor_(visitor),
          plan_(plan),
          query_(kVolumePathCapacity) {}

    Result Run(const wchar_t* setupFolder) {
        if (!query_.valid()) return Stop(CopyStop::kNotCopied, kErrSetupCopyNotCopied, ERROR_NOT_ENOUGH_MEMORY);
        driveRoot_ = IsDriveRoot(setupFolder);
        // The setup folder itself is taken as the administrator gave it (a
        // mapped drive, a subst drive); what it holds is not.
        FileHandle root(CreateFileW(setupFolder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                    NULL));
        if (!root.valid()) return Stop(CopyStop::kNotCopied, kErrSetupCopyNotCopied, GetLastError());
        EntryFacts facts;
        DWORD error = 0;
        if (!query_.Ask(root.get(), &facts, &error)) return Stop(CopyStop::kNotCopied, kErrSetupCopyNotCopied, error);
        if (!facts.directory) return Stop(CopyStop::kNotCopied, kErrSetupCopyNotCopied, ERROR_DIRECTORY);
        if (facts.pathLength >= kPathCapacity) return Stop(CopyStop::kTooLong, kErrSetupCopyRefused);
        for (size_t i = 0; i < facts.pathLength; ++i) volumePath_[i] = facts.path[i];
        volumePathLength_ = facts.pathLength;
        volumePath_[volumePathLength_] = 0;
        return Entries(root.get(), 0);
    }

private:
    Result Stop(CopyStop why, ErrorCode code, DWORD windowsError = 0) {
        if (plan_.stop == CopyStop::kNone) {
            plan_.stop = why;
            static_cast<void>(CopyText(plan_.stoppedAt, relative_));  // the same capacity
        }
        return Fail(code, windowsError);
    }

    void NoteLeftOut(const wchar_t* name) {
        ++plan_.leftOut;
        wchar_t* const names = plan_.leftOutNames;
        if (leftOutFull_) return;
        // As many names as fit, then "...".
        if ((names[0] && !AppendText(plan_.leftOutNames, L", ")) || !AppendText(plan_.leftOutNames, name)) {
            leftOutFull_ = true;
            static_cast<void>(AppendText(plan_.leftOutNames, names[0] ? L" ..." : L"..."));
        }
    }

    // The entries of the folder `folder` holds, `depth` levels below the
    // setup folder.
    Result Entries(HANDLE folder, unsigned depth) {
        FolderListing listing(folder);
        ListedEntry entry;
        while (listing.Next(&entry)) {
            if (depth == 0 && IsLeftOutOfSetupCopy(entry.name)) continue;
            if (depth == 0 && driveRoot_ && IsKeptBySystem(entry.name, entry.attributes)) {
                NoteLeftOut(entry.name);
                continue;
            }
            const size_t relativeLength = relativeLength_, volumePathLength = volumePathLength_;
            const Result result = Entry(folder, entry, depth);
            relative_[relativeLength_ = relativeLength] = 0;
            volumePath_[volumePathLength_ = volumePathLength] = 0;
            if (!result.ok()) return result;
        }
        return listing.error() ? Stop(CopyStop::kNotCopied, kErrSetupCopyNotCopied, listing.error()) : Done();
    }

    Result Entry(HANDLE parent, const ListedEntry& listed, unsigned depth) {
        const wchar_t* name = listed.name;
        const bool relativeFits =
            relativeLength_ == 0 ? CopyText(relative_, name) : AppendName(relative_, &relativeLength_, name);
        relativeLength_ = TextLength(relative_);
        if (!name[0] || !relativeFits || !AppendName(volumePath_, &volumePathLength_, name))
            return Stop(CopyStop::kTooLong, kErrSetupCopyRefused);
        if (++entries_ > kMaxCopyEntries) return Stop(CopyStop::kTooMany, kErrSetupCopyRefused);
        if (!IsPlainName(name)) return Stop(CopyStop::kName, kErrSetupCopyRefused);
        if (listed.attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Stop(CopyStop::kLink, kErrSetupCopyRefused);
        const bool folder = (listed.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!folder && checks_ == WalkChecks::kListings) {
            Count(listed, listed.size);
            return Done();
        }

        // A folder is held without delete sharing while the walk is inside,
        // so that it cannot be renamed or replaced meanwhile; a file the
        // visitor reads is held without write sharing, so that nobody
        // writes it meanwhile (access to its attributes alone shares all).
        const DWORD access = folder     ? FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES
                             : visitor_ ? FILE_READ_DATA | FILE_READ_ATTRIBUTES
                                        : FILE_READ_ATTRIBUTES;
        const ULONG share = folder     ? FILE_SHARE_READ | FILE_SHARE_WRITE
                            : visitor_ ? FILE_SHARE_READ
                                       : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        FileHandle entry;
        const NTSTATUS opened =
            OpenInFolder(parent, name, access, share,
                         folder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY, &entry);
        // Not what the listing said a moment ago.
        if (opened == kNotADirectory || opened == kFileIsADirectory) return Stop(CopyStop::kLink, kErrSetupCopyRefused);
        if (!NT_SUCCESS(opened)) return Stop(CopyStop::kNotCopied, kErrSetupCopyNotCopied, ErrorOf(opened));

        ULONGLONG size = listed.size;
        if (checks_ == WalkChecks::kEntries) {
            EntryFacts facts;
            DWORD error = 0;
            if (!query_.Ask(entry.get(), &facts, &error))
                return Stop(CopyStop::kNotCopied, kErrSetupCopyNotCopied, error);
            if ((facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) || facts.directory != folder ||
                (!folder && facts.links > 1) || !SamePath(facts.path, facts.pathLength, volumePath_, volumePathLength_))
                return Stop(CopyStop::kLink, kErrSetupCopyRefused);
            size = facts.size;
        }

        if (!folder) {
            Count(listed, size);
            if (!visitor_) return Done();
            const Result copied = visitor_->File(name, entry.get(), size);
            return copied.ok() ? Done() : Stop(CopyStop::kNotCopied, copied.code, copied.windowsError);
        }
        if (depth + 1 > kMaxCopyDepth) return Stop(CopyStop::kTooDeep, kErrSetupCopyRefused);
        ++plan_.folders;
        if (visitor_) {
            const Result entered = visitor_->EnterFolder(name);
            if (!entered.ok()) return Stop(CopyStop::kNotCopied, entered.code, entered.windowsError);
        }
        const Result inside = Entries(entry.get(), depth + 1);
        if (visitor_) visitor_->LeaveFolder();
        return inside;
    }

    void Count(const ListedEntry& listed, ULONGLONG size) {
        ++plan_.files;
        plan_.bytes += size;
        if ((listed.attributes & FILE_ATTRIBUTE_SPARSE_FILE) || listed.allocated + kHoleBytes <= listed.size) {
            ++plan_.sparseFiles;
            plan_.sparseBytes += size;
        }
    }

    const WalkChecks checks_;
    SetupCopyVisitor* const visitor_;
    SetupCopyPlan& plan_;
    FactsQuery query_;
    bool driveRoot_ = false;
    bool leftOutFull_ = false;
    wchar_t relative_[kCopyPathCapacity] = {};
    size_t relativeLength_ = 0;
    wchar_t volumePath_[kVolumePathCapacity] = {};
    size_t volumePathLength_ = 0;
    unsigned entries_ = 0;
};

}  // namespace

bool IsLeftOutOfSetupCopy(const wchar_t* name) {
    return CompareNoCaseAscii(name, kLauncherExeName) == 0 || CompareNoCaseAscii(name, L"UpgradeMOXI.log") == 0 ||
           CompareNoCaseAscii(name, kUpgradeFolderName) == 0;
}

bool IsKeptBySystem(const wchar_t* name, DWORD attributes) {
    const DWORD hiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (attributes & hiddenSystem) == hiddenSystem || CompareNoCaseAscii(name, L"System Volume Information") == 0 ||
           CompareNoCaseAscii(name, L"$RECYCLE.BIN") == 0;
}

bool IsDriveRoot(const wchar_t* folder) {
    wchar_t full[kPathCapacity];
    const DWORD length = GetFullPathNameW(folder, kPathCapacity, full, NULL);
    if (length == 0 || length >= kPathCapacity) return false;
    const wchar_t* p = full;
    bool share = false;
    // "\\?\X:\" and "\\?\UNC\server\share" name the same places.
    if (p[0] == L'\\' && p[1] == L'\\' && (p[2] == L'?' || p[2] == L'.') && p[3] == L'\\') {
        p += 4;
        share = CompareNoCaseAscii(p, 4, L"UNC\\", 4) == 0;
        if (share) p += 4;
    } else if (p[0] == L'\\' && p[1] == L'\\') {
        p += 2;
        share = true;
    }
    if (!share) return p[0] && p[1] == L':' && p[2] == L'\\' && !p[3];
    // server\share, with or without its last separator.
    unsigned separators = 0;
    for (; *p; ++p)
        if (*p == L'\\' && p[1]) ++separators;
    return separators == 1;
}

Result WalkSetupFolder(const wchar_t* setupFolder, WalkChecks checks, SetupCopyVisitor* visitor, SetupCopyPlan* plan) {
    // Its paths are on the heap, so that no frame of the programs outgrows
    // a page of the stack.
    HeapBlock block(sizeof(Walk));
    if (!block.valid()) return Fail(kErrSetupCopyNotCopied, ERROR_NOT_ENOUGH_MEMORY);
    Walk* walk = new (block.get()) Walk(checks, visitor, *plan);
    const Result result = walk->Run(setupFolder);
    walk->~Walk();
    return result;
}

Result PlanSetupCopy(const wchar_t* setupFolder, SetupCopyPlan* plan) {
    return WalkSetupFolder(setupFolder, WalkChecks::kEntries, nullptr, plan);
}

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
