#include "copy_folder.h"

#include "bounded_text.h"
#include "scoped_handles.h"
#include "setup_walk.h"

#include <sddl.h>

const wchar_t kSetupCopyPrefix[] = L"KorvellSetup-";
// Users may read and run what is inside, and change nothing: the logon
// may start the command from the administrator's unelevated session, which
// asks for elevation only once it could open the program. What the copy
// holds was on a medium for its users to read.
const wchar_t kSetupCopyDescriptor[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
const wchar_t kSetupCopyRecordKey[] = L"SOFTWARE\\KORVELL\\UpgradeAide";
const wchar_t kSetupCopyRecordValue[] = L"SetupCopy";

namespace {

// Names drawn before the helper gives up: with 64 random bits a second
// draw is already proof that someone is making the names taken.
const unsigned kNameDraws = 8;
const size_t kRandomDigits = 16;

const size_t kPrefixLength = sizeof(kSetupCopyPrefix) / sizeof(wchar_t) - 1;

bool IsLowerHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); }

// <temp>\<prefix><16 digits>, the digits drawn from the generator.
bool DrawFolderName(const wchar_t* temp, RandomSource random, wchar_t (&folder)[kPathCapacity]) {
    unsigned int drawn[2] = {};
    return random(drawn, sizeof(drawn)) &&
           FormatW(folder, L"%s\\%s%08x%08x", temp, kSetupCopyPrefix, drawn[0], drawn[1]);
}

// Named as the helper names its copies, directly in `temp`.
bool IsCopyName(const wchar_t* path, const wchar_t* temp) {
    const size_t tempLength = TextLength(temp);
    if (TextLength(path) != tempLength + 1 + kPrefixLength + kRandomDigits ||
        CompareNoCaseAscii(path, tempLength, temp, tempLength) != 0 || path[tempLength] != L'\\')
        return false;
    const wchar_t* name = path + tempLength + 1;
    for (size_t i = 0; i < kPrefixLength; ++i)
        if (name[i] != kSetupCopyPrefix[i]) return false;
    for (size_t i = kPrefixLength; i < kPrefixLength + kRandomDigits; ++i)
        if (!IsLowerHexDigit(name[i])) return false;
    return true;
}

bool SameEntry(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// Removes the entry at `path` when it is still the one inspected as
// `identity` (a listing of its folder meanwhile would not share the delete
// access this needs). It goes when the last handle on it closes; a
// read-only one would refuse.
void RemoveEntry(const wchar_t* path, const BY_HANDLE_FILE_INFORMATION& identity) {
    FileHandle entry(CreateFileW(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL));
    BY_HANDLE_FILE_INFORMATION info;
    if (!entry.valid() || !GetFileInformationByHandle(entry.get(), &info) || !SameEntry(info, identity)) return;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic = {};
        const DWORD writable = info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        basic.FileAttributes = writable ? writable : FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(entry.get(), FileBasicInfo, &basic, sizeof(basic));
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition, sizeof(disposition));
}

// What the folder at path (its final path, `length` characters) holds.
void RemoveEntries(wchar_t (&path)[kCopyPathCapacity], size_t length, unsigned depth) {
    size_t patternLength = length;
    if (!AppendName(path, &patternLength, L"*")) return;
    WIN32_FIND_DATAW found;
    SearchHandle search(FindFirstFileW(path, &found));
    path[length] = 0;
    if (!search.valid()) return;
    do {
        const wchar_t* name = found.cFileName;
        if (name[0] == L'.' && (!name[1] || (name[1] == L'.' && !name[2]))) continue;
        size_t entryLength = length;
        if (!AppendName(path, &entryLength, name)) continue;
        // Held, without delete access, while what it holds is removed.
        FileHandle entry(CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     NULL, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                     NULL));
        BY_HANDLE_FILE_INFORMATION info;
        wchar_t final[kCopyPathCapacity];
        if (entry.valid() && GetFileInformationByHandle(entry.get(), &info)) {
            if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                RemoveEntry(path, info);  // the link, not what it leads to
            } else if (FinalPathOf(entry.get(), final) && SamePath(final, path)) {
                if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && depth < kMaxCopyDepth)
                    RemoveEntries(path, entryLength, depth + 1);
                RemoveEntry(path, info);
            }
        }
        path[length] = 0;
    } while (FindNextFileW(search.get(), &found));
}

}  // namespace

bool SystemTempFolder(wchar_t (&path)[kPathCapacity]) {
    wchar_t windows[kPathCapacity];
    const UINT length = GetSystemWindowsDirectoryW(windows, kPathCapacity);
    if (length == 0 || length >= kPathCapacity) {
        path[0] = 0;
        return false;
    }
    return FormatW(path, L"%s\\Temp", windows);
}

FileHandle OpenRealFolder(const wchar_t* path, wchar_t (&final)[kCopyPathCapacity],
                          BY_HANDLE_FILE_INFORMATION* identity) {
    wchar_t expected[kCopyPathCapacity];
    if (!FormatW(expected, L"\\\\?\\%s", path)) return FileHandle();
    FileHandle folder(CreateFileW(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  NULL, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                  NULL));
    BY_HANDLE_FILE_INFORMATION& info = *identity;
    if (folder.valid() && GetFileInformationByHandle(folder.get(), &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        FinalPathOf(folder.get(), final) && SamePath(final, expected))
        return folder;
    return FileHandle();
}

Result MakeCopyFolder(const wchar_t* temp, RandomSource random, wchar_t (&folder)[kPathCapacity],
                      wchar_t (&final)[kCopyPathCapacity], BY_HANDLE_FILE_INFORMATION* identity, FileHandle* made) {
    folder[0] = 0;
    PSECURITY_DESCRIPTOR converted = NULL;
    if (!sys::ConvertStringSecurityDescriptorToSecurityDescriptorW(kSetupCopyDescriptor, SDDL_REVISION_1, &converted,
                                                                   NULL))
        return FailWithLastError(kErrSetupCopyFolderNotMade);
    const LocalMemory descriptor(converted);
    SECURITY_ATTRIBUTES security = {sizeof(security), descriptor.get(), FALSE};
    DWORD error = ERROR_ALREADY_EXISTS;
    for (unsigned draw = 0; draw < kNameDraws; ++draw) {
        if (!DrawFolderName(temp, random, folder)) {
            folder[0] = 0;
            return Fail(kErrSetupCopyFolderNotMade);
        }
        if (CreateDirectoryW(folder, &security)) {
            error = ERROR_SUCCESS;
            break;
        }
        error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) break;
    }
    if (error == ERROR_SUCCESS) {
        *made = OpenRealFolder(folder, final, identity);
        if (made->valid()) return Done();
        // Nobody else can have changed what was just made; this removes an
        // empty folder only, and never follows a link.
        RemoveDirectoryW(folder);
        error = ERROR_BAD_PATHNAME;
    }
    folder[0] = 0;
    return Fail(kErrSetupCopyFolderNotMade, error);
}

void RemoveFolderTree(const wchar_t* final, const BY_HANDLE_FILE_INFORMATION& identity) {
    wchar_t path[kCopyPathCapacity];
    if (!CopyText(path, final)) return;
    RemoveEntries(path, TextLength(path), 0);
    RemoveEntry(path, identity);
}

bool IsOwnCopyFolder(const wchar_t* path, wchar_t (&final)[kCopyPathCapacity], BY_HANDLE_FILE_INFORMATION* identity) {
    wchar_t temp[kPathCapacity];
    return SystemTempFolder(temp) && IsCopyName(path, temp) && OpenRealFolder(path, final, identity).valid();
}

void RemoveOwnCopy(const wchar_t* path) {
    wchar_t final[kCopyPathCapacity];
    BY_HANDLE_FILE_INFORMATION identity;
    if (IsOwnCopyFolder(path, final, &identity)) RemoveFolderTree(final, identity);
}

bool ReadRecordedCopy(wchar_t (&path)[kPathCapacity]) {
    KeyHandle key;
    path[0] = 0;
    if (key.Open(HKEY_LOCAL_MACHINE, kSetupCopyRecordKey, KEY_QUERY_VALUE) != ERROR_SUCCESS) return false;
    // Room for a terminator after whatever the value holds.
    wchar_t data[kPathCapacity] = {};
    DWORD type = 0, bytes = sizeof(data) - sizeof(wchar_t);
    if (sys::RegQueryValueExW(key.get(), kSetupCopyRecordValue, NULL, &type, reinterpret_cast<BYTE*>(data), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    data[bytes / sizeof(wchar_t)] = 0;
    return CopyText(path, data);
}

bool RecordCopy(const wchar_t* path) {
    KeyHandle key;
    if (key.Create(HKEY_LOCAL_MACHINE, kSetupCopyRecordKey, KEY_SET_VALUE) != ERROR_SUCCESS) return false;
    const DWORD bytes = static_cast<DWORD>((TextLength(path) + 1) * sizeof(wchar_t));
    return sys::RegSetValueExW(key.get(), kSetupCopyRecordValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                               bytes) == ERROR_SUCCESS;
}
