#include "setup_copy.h"

#include "bounded_text.h"
#include "copy_folder.h"
#include "folder_handles.h"
#include "scoped_handles.h"
#include "setup_walk.h"
#include "system_dlls.h"

#include <new>

namespace {

const DWORD kCopyBufferBytes = 256 * 1024;
// Room a file or folder takes beyond its bytes: its last cluster, its entry.
const ULONGLONG kSlackPerEntry = 4096;
// Left free on the system drive for the installer and the system: a tenth of
// the drive, at most this much.
const ULONGLONG kMostReserve = 1ull << 30;

// Writes what the walk hands on into the new folder, and nowhere else: each
// entry created anew, by its plain name, in the folder of the copy it
// belongs to, whose handle it holds.
class CopyInto : public SetupCopyVisitor {
public:
    CopyInto(HANDLE folder, BYTE* buffer) : buffer_(buffer), top_(folder) {}

    Result EnterFolder(const wchar_t* name) override {
        FileHandle made;
        const NTSTATUS created =
            OpenInFolder(Top(), name, FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         FILE_DIRECTORY_FILE, &made, FILE_CREATE);
        if (!NT_SUCCESS(created)) return Fail(kErrSetupCopyNotCopied, ErrorOf(created));
        if (depth_ == kMaxCopyDepth) return Fail(kErrSetupCopyRefused);
        folders_[depth_++] = static_cast<FileHandle&&>(made);
        return Done();
    }

    void LeaveFolder() override {
        if (depth_ > 0) folders_[--depth_].Release();
    }

    Result File(const wchar_t* name, HANDLE source, ULONGLONG size) override {
        FileHandle copy;
        const NTSTATUS created = OpenInFolder(Top(), name, FILE_WRITE_DATA | FILE_READ_ATTRIBUTES, 0,
                                              FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY, &copy, FILE_CREATE);
        if (!NT_SUCCESS(created)) return Fail(kErrSetupCopyNotCopied, ErrorOf(created));
        // Nobody can write the source while it is held: an empty one stays so.
        if (size == 0) return Done();
        ULONGLONG copied = 0;
        for (;;) {
            DWORD got = 0, written = 0;
            if (!ReadFile(source, buffer_, kCopyBufferBytes, &got, NULL))
                return FailWithLastError(kErrSetupCopyNotCopied);
            if (got == 0) break;
            if (!WriteFile(copy.get(), buffer_, got, &written, NULL)) return FailWithLastError(kErrSetupCopyNotCopied);
            if (written != got) return Fail(kErrSetupCopyNotCopied, ERROR_WRITE_FAULT);
            copied += got;
        }
        LARGE_INTEGER copySize;
        if (!GetFileSizeEx(copy.get(), &copySize)) return FailWithLastError(kErrSetupCopyNotCopied);
        // A file that changed size while it was read is not the one checked.
        if (copied != size || static_cast<ULONGLONG>(copySize.QuadPart) != size)
            return Fail(kErrSetupCopyNotCopied, ERROR_FILE_INVALID);
        return Done();
    }

private:
    HANDLE Top() const { return depth_ ? folders_[depth_ - 1].get() : top_; }

    BYTE* buffer_;
    HANDLE top_;
    FileHandle folders_[kMaxCopyDepth];
    unsigned depth_ = 0;
};

// The room the copy needs on the drive of `folder`: every byte it writes (a
// sparse file's whole size), the slack of each entry, and the reserve.
Result RoomFor(const wchar_t* folder, const SetupCopyPlan& plan) {
    ULARGE_INTEGER available, total;
    if (!GetDiskFreeSpaceExW(folder, &available, &total, NULL)) return FailWithLastError(kErrSetupCopyNoSpace);
    const ULONGLONG tenth = total.QuadPart / 10;
    const ULONGLONG reserve = tenth < kMostReserve ? tenth : kMostReserve;
    const ULONGLONG entries = static_cast<ULONGLONG>(plan.files) + plan.folders;
    const ULONGLONG free = available.QuadPart;
    // Each step stays below what is free, so that nothing wraps around.
    if (reserve > free || plan.bytes > free - reserve || entries * kSlackPerEntry > free - reserve - plan.bytes)
        return Fail(kErrSetupCopyNoSpace, ERROR_DISK_FULL);
    return Done();
}

// What a copy works with: the plan twice over, the temporary folder's path
// and the copy buffer. On the heap, so that no frame of the programs
// outgrows a page of the stack.
struct CopyWork {
    SetupCopyPlan plan, copied;
    wchar_t temp[kPathCapacity];
    BYTE buffer[kCopyBufferBytes];
};

Result CopyEntries(CopyWork& work, const wchar_t* setupFolder, HANDLE made) {
    HeapBlock block(sizeof(CopyInto));
    if (!block.valid()) return Fail(kErrSetupCopyNotCopied, ERROR_NOT_ENOUGH_MEMORY);
    CopyInto* copy = new (block.get()) CopyInto(made, work.buffer);
    Result result = WalkSetupFolder(setupFolder, WalkChecks::kEntries, copy, &work.copied);
    copy->~CopyInto();
    // The copy must be the plan's: a medium that changed meanwhile is not
    // what the checks saw.
    const SetupCopyPlan& plan = work.plan;
    if (result.ok() &&
        (work.copied.files != plan.files || work.copied.folders != plan.folders || work.copied.bytes != plan.bytes))
        result = Fail(kErrSetupCopyNotCopied, ERROR_FILE_INVALID);
    return result;
}

Result MakeSetupCopyWith(CopyWork& work, const wchar_t* setupFolder, RandomSource random,
                         wchar_t (&copyFolder)[kPathCapacity], CopyProof* proof) {
    // What the listings tell is checked before anything is made; each entry
    // is checked again, by its handle, as it is copied.
    Result result = WalkSetupFolder(setupFolder, WalkChecks::kListings, nullptr, &work.plan);
    if (!result.ok()) return result;

    // The temporary folder is held, as a real folder, until the copy is done.
    if (!SystemTempFolder(work.temp)) return Fail(kErrSetupCopyFolderNotMade, ERROR_PATH_NOT_FOUND);
    const FileHandle tempFolder = OpenRealFolder(work.temp, 0);
    if (!tempFolder.valid()) return Fail(kErrSetupCopyFolderNotMade, ERROR_BAD_PATHNAME);
    result = RoomFor(work.temp, work.plan);
    if (!result.ok()) return result;

    {
        // Held while the copy is made, and let go before it is removed again.
        FileHandle made;
        result = MakeCopyFolder(work.temp, random, copyFolder, proof, &made);
        if (!result.ok()) return result;
        result = CopyEntries(work, setupFolder, made.get());
        if (result.ok()) ProveCopy(made.get(), proof);
    }
    if (!result.ok()) {
        RemoveOwnCopy(*proof);
        copyFolder[0] = 0;
    }
    return result;
}

}  // namespace

bool SystemRandom(void* bytes, unsigned long count) { return sys::SystemFunction036(bytes, count) != FALSE; }

Result MakeSetupCopy(const wchar_t* setupFolder, RandomSource random, SetupCopy* copy) {
    copy->Drop();
    copy->kept_ = false;
    copy->recorded_ = false;
    copy->proof_ = CopyProof();
    HeapBlock block(sizeof(CopyWork));
    if (!block.valid()) return Fail(kErrSetupCopyNotCopied, ERROR_NOT_ENOUGH_MEMORY);
    CopyWork* work = new (block.get()) CopyWork;
    const Result result = MakeSetupCopyWith(*work, setupFolder, random, copy->folder_, &copy->proof_);
    work->~CopyWork();
    return result;
}

SetupCopy::~SetupCopy() { Drop(); }

Result SetupCopy::Record() {
    ReadRecordedCopies(&earlier_);
    RecordedCopies all = earlier_;
    // Beyond its room the oldest goes unnamed: eight copies left over
    // already tell of something else gone wrong.
    if (all.count == kMaxRecordedCopies) {
        for (unsigned i = 1; i < all.count; ++i) all.copies[i - 1] = all.copies[i];
        --all.count;
    }
    all.copies[all.count++] = proof_;
    const LSTATUS written = WriteRecordedCopies(all);
    if (written != ERROR_SUCCESS) return Fail(kErrSetupCopyNotCopied, static_cast<DWORD>(written));
    recorded_ = true;
    return Done();
}

void SetupCopy::Keep() {
    kept_ = true;
    // What the RunOnce value runs, as earlier releases recorded it.
    static_cast<void>(RecordRegisteredCopy(folder_));
    for (unsigned i = 0; i < earlier_.count; ++i)
        if (earlier_.copies[i].name != proof_.name) RemoveOwnCopy(earlier_.copies[i]);
    // Unwritten, the record still names the earlier copies, gone or left.
    RecordedCopies now;
    now.count = 1;
    now.copies[0] = proof_;
    static_cast<void>(WriteRecordedCopies(now));
}

void SetupCopy::Drop() {
    if (kept_ || !folder_[0]) return;
    RemoveOwnCopy(proof_);
    if (recorded_) static_cast<void>(WriteRecordedCopies(earlier_));
    recorded_ = false;
    folder_[0] = 0;
}
