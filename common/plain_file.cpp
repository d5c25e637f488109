#include "plain_file.h"

#include "bounded_text.h"
#include "final_path.h"
#include "medium_files.h"
#include "scoped_handles.h"

namespace {

// Final paths ("\\?\C:\...") of a file whose own path fits kPathCapacity; a
// link may lead to a longer one, which then cannot be checked: no file.
const DWORD kFinalCapacity = 2 * kPathCapacity;

// The entry is only ever created as a new name, which fails on a link of
// that name even when its target does not exist.
HANDLE OpenOrCreate(const wchar_t* path) {
    const DWORD access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE file = CreateFileW(path, access, share, NULL, OPEN_EXISTING, flags, NULL);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) return file;
    file = CreateFileW(path, access, share, NULL, CREATE_NEW, flags, NULL);
    // Made by another process in the meantime: open that one, once.
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
        file = CreateFileW(path, access, share, NULL, OPEN_EXISTING, flags, NULL);
    return file;
}

bool IsPlainFileIn(HANDLE file, HANDLE folder, const wchar_t* name) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) || info.nNumberOfLinks != 1 ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return false;
    wchar_t expected[kFinalCapacity], final[kFinalCapacity];
    if (!FinalPathOf(folder, expected) || !FinalPathOf(file, final)) return false;
    const size_t length = TextLength(expected);
    if (length > 0 && expected[length - 1] != L'\\' && !AppendText(expected, L"\\")) return false;
    return AppendText(expected, name) && SamePath(expected, final);
}

}  // namespace

FileHandle OpenPlainFileToAppend(HANDLE folder, const wchar_t* path, const wchar_t* name) {
    FileHandle file(OpenOrCreate(path));
    if (file.valid() && !IsPlainFileIn(file.get(), folder, name)) file.Release();
    return file;
}
