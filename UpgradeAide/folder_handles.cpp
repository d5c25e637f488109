#include "folder_handles.h"

#include "bounded_text.h"
#include "system_dlls.h"

namespace {

// A batch of listed entries: some hundreds of names, so that a folder of
// thousands takes a few calls.
const DWORD kBatchBytes = 32 * 1024;

const NTSTATUS kBufferOverflow = static_cast<NTSTATUS>(0x80000005);

}  // namespace

NTSTATUS OpenInFolder(HANDLE parent, const wchar_t* name, ACCESS_MASK access, ULONG share, ULONG options,
                      FileHandle* opened, ULONG disposition) {
    opened->Release();
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name);
    text.Length = static_cast<USHORT>(TextLength(name) * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, parent, NULL);
    IO_STATUS_BLOCK io;
    HANDLE handle = NULL;
    const NTSTATUS status = sys::NtCreateFile(
        &handle, access | SYNCHRONIZE, &object, &io, NULL, FILE_ATTRIBUTE_NORMAL, share, disposition,
        options | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0);
    if (NT_SUCCESS(status)) *opened = FileHandle(handle);
    return status;
}

DWORD ErrorOf(NTSTATUS status) { return sys::RtlNtStatusToDosError(status); }

bool FolderListing::Fill() {
    if (!batch_.valid()) batch_ = HeapBlock(kBatchBytes);
    if (!batch_.valid()) {
        error_ = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    const FILE_INFO_BY_HANDLE_CLASS kind = started_ ? FileFullDirectoryInfo : FileFullDirectoryRestartInfo;
    started_ = true;
    at_ = 0;
    if (GetFileInformationByHandleEx(folder_, kind, batch_.get(), kBatchBytes)) return true;
    const DWORD error = GetLastError();
    ended_ = true;
    error_ = error == ERROR_NO_MORE_FILES ? 0 : error;
    return false;
}

bool FolderListing::Next(ListedEntry* entry) {
    for (;;) {
        if (ended_) return false;
        if (!started_ || at_ == kBatchBytes) {
            if (!Fill()) return false;
        }
        const BYTE* base = static_cast<const BYTE*>(batch_.get()) + at_;
        const FILE_FULL_DIR_INFO* info = reinterpret_cast<const FILE_FULL_DIR_INFO*>(base);
        // The last entry of a batch has no next one: the next call reads on.
        at_ = info->NextEntryOffset ? at_ + info->NextEntryOffset : kBatchBytes;
        const size_t length = info->FileNameLength / sizeof(wchar_t);
        const wchar_t* name = info->FileName;
        if ((length == 1 && name[0] == L'.') || (length == 2 && name[0] == L'.' && name[1] == L'.')) continue;
        const bool fits = length <= kMaxNameLength;
        for (size_t i = 0; fits && i < length; ++i) entry->name[i] = name[i];
        entry->name[fits ? length : 0] = 0;
        entry->attributes = info->FileAttributes;
        entry->size = static_cast<ULONGLONG>(info->EndOfFile.QuadPart);
        entry->allocated = static_cast<ULONGLONG>(info->AllocationSize.QuadPart);
        return true;
    }
}

FactsQuery::FactsQuery(size_t pathCapacity)
    : buffer_(sizeof(FILE_ALL_INFORMATION) + pathCapacity * sizeof(wchar_t)),
      bytes_(static_cast<ULONG>(sizeof(FILE_ALL_INFORMATION) + pathCapacity * sizeof(wchar_t))) {}

bool FactsQuery::Ask(HANDLE entry, EntryFacts* facts, DWORD* windowsError) {
    IO_STATUS_BLOCK io;
    FILE_ALL_INFORMATION* all = static_cast<FILE_ALL_INFORMATION*>(buffer_.get());
    const NTSTATUS status = sys::NtQueryInformationFile(entry, &io, all, bytes_, FileAllInformation);
    if (!NT_SUCCESS(status) && status != kBufferOverflow) {
        *windowsError = ErrorOf(status);
        return false;
    }
    facts->attributes = all->BasicInformation.FileAttributes;
    facts->links = all->StandardInformation.NumberOfLinks;
    facts->directory = all->StandardInformation.Directory != FALSE;
    facts->size = static_cast<ULONGLONG>(all->StandardInformation.EndOfFile.QuadPart);
    facts->index = static_cast<ULONGLONG>(all->InternalInformation.IndexNumber.QuadPart);
    facts->written = all->BasicInformation.LastWriteTime.QuadPart;
    facts->path = all->NameInformation.FileName;
    const size_t room = (bytes_ - sizeof(FILE_ALL_INFORMATION)) / sizeof(wchar_t) + 1;
    facts->pathLength = status == kBufferOverflow ? room + 1 : all->NameInformation.FileNameLength / sizeof(wchar_t);
    return true;
}
