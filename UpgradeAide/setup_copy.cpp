#include "setup_copy.h"

#include "bounded_text.h"
#include "copy_folder.h"
#include "scoped_handles.h"
#include "setup_walk.h"
#include "system_dlls.h"

#include <new>

namespace {

const DWORD kCopyBufferBytes = 256 * 1024;
// Room a file or folder takes beyond its bytes: its last cluster, its entry.
const ULONGLONG kSlackPerEntry = 4096;

// Writes what the walk hands on into the new folder, and nowhere else: each
// path is the new folder's final path and a relative path the walk took
// from a listing, each part a plain name; each file is created anew.
class CopyInto : public SetupCopyVisitor {
public:
    CopyInto(const wchar_t* folder, BYTE* buffer) : buffer_(buffer) {
        fits_ = CopyText(path_, folder);
        base_ = TextLength(path_);
    }

    Result Folder(const wchar_t* relative) override {
        if (!Compose(relative)) return Fail(kErrSetupCopyRefused);
        if (!CreateDirectoryW(path_, NULL)) return FailWithLastError(kErrSetupCopyNotCopied);
        return Done();
    }

    Result File(const wchar_t* relative, HANDLE source, ULONGLONG size) override {
        if (!Compose(relative)) return Fail(kErrSetupCopyRefused);
        FileHandle copy(CreateFileW(path_, GENERIC_WRITE, 0, NULL, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, NULL));
        if (!copy.valid()) return FailWithLastError(kErrSetupCopyNotCopied);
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
    bool Compose(const wchar_t* relative) {
        size_t length = base_;
        path_[base_] = 0;
        return fits_ && AppendName(path_, &length, relative);
    }

    BYTE* buffer_;
    wchar_t path_[kCopyPathCapacity];
    size_t base_ = 0;
    bool fits_ = false;
};

Result RoomFor(const wchar_t* folder, const SetupCopyPlan& plan) {
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExW(folder, &available, &total, &free)) return FailWithLastError(kErrSetupCopyNoSpace);
    const ULONGLONG entries = static_cast<ULONGLONG>(plan.files) + plan.folders;
    if (plan.bytes > available.QuadPart || entries * kSlackPerEntry > available.QuadPart - plan.bytes)
        return Fail(kErrSetupCopyNoSpace, ERROR_DISK_FULL);
    return Done();
}

}  // namespace

namespace {

// What a copy works with: its paths (each up to a kCopyPathCapacity final
// path) and the plan twice over. On the heap, so that no frame of the
// programs outgrows a page of the stack.
struct CopyWork {
    SetupCopyPlan plan, copied;
    wchar_t temp[kPathCapacity], tempFinal[kCopyPathCapacity];
    wchar_t folder[kPathCapacity], final[kCopyPathCapacity];
    BY_HANDLE_FILE_INFORMATION tempIdentity, identity;
    BYTE buffer[kCopyBufferBytes];
};

Result MakeSetupCopyWith(CopyWork& work, const wchar_t* setupFolder, RandomSource random,
                         wchar_t (&copyFolder)[kPathCapacity]) {
    Result result = PlanSetupCopy(setupFolder, &work.plan);
    if (!result.ok()) return result;

    // The temporary folder is held, as a real folder, until the copy is done.
    if (!SystemTempFolder(work.temp)) return Fail(kErrSetupCopyFolderNotMade, ERROR_PATH_NOT_FOUND);
    const FileHandle tempFolder = OpenRealFolder(work.temp, work.tempFinal, &work.tempIdentity);
    if (!tempFolder.valid()) return Fail(kErrSetupCopyFolderNotMade, ERROR_BAD_PATHNAME);
    result = RoomFor(work.temp, work.plan);
    if (!result.ok()) return result;

    {
        // Held while the copy is made, and let go before it is removed again.
        FileHandle made;
        result = MakeCopyFolder(work.temp, random, work.folder, work.final, &work.identity, &made);
        if (!result.ok()) return result;
        HeapBlock into(sizeof(CopyInto));
        if (!into.valid()) {
            result = Fail(kErrSetupCopyNotCopied, ERROR_NOT_ENOUGH_MEMORY);
        } else {
            CopyInto* copy = new (into.get()) CopyInto(work.final, work.buffer);
            result = WalkSetupFolder(setupFolder, GENERIC_READ, *copy, &work.copied);
            copy->~CopyInto();
        }
        // The copy must be the plan's: a medium that changed meanwhile is
        // not what the checks saw.
        const SetupCopyPlan& plan = work.plan;
        if (result.ok() &&
            (work.copied.files != plan.files || work.copied.folders != plan.folders || work.copied.bytes != plan.bytes))
            result = Fail(kErrSetupCopyNotCopied, ERROR_FILE_INVALID);
    }
    if (result.ok() && !CopyText(copyFolder, work.folder)) result = Fail(kErrSetupCopyFolderNotMade);
    if (!result.ok()) RemoveFolderTree(work.final, work.identity);
    return result;
}

}  // namespace

bool SystemRandom(void* bytes, unsigned long count) { return sys::SystemFunction036(bytes, count) != FALSE; }

Result MakeSetupCopy(const wchar_t* setupFolder, RandomSource random, SetupCopy* copy) {
    copy->Drop();
    copy->kept_ = false;
    HeapBlock block(sizeof(CopyWork));
    if (!block.valid()) return Fail(kErrSetupCopyNotCopied, ERROR_NOT_ENOUGH_MEMORY);
    CopyWork* work = new (block.get()) CopyWork;
    const Result result = MakeSetupCopyWith(*work, setupFolder, random, copy->folder_);
    work->~CopyWork();
    return result;
}

SetupCopy::~SetupCopy() { Drop(); }

void SetupCopy::Drop() {
    if (folder_[0] && !kept_) RemoveOwnCopy(folder_);
    if (!kept_) folder_[0] = 0;
}

void SetupCopy::KeepAndRecord() {
    wchar_t earlier[kPathCapacity];
    const bool recorded = ReadRecordedCopy(earlier);
    RecordCopy(folder_);
    if (recorded && !SamePath(earlier, folder_)) RemoveOwnCopy(earlier);
    kept_ = true;
}
