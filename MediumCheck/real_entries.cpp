#include "real_entries.h"

#include "setup_copy.h"
#include "setup_walk.h"

#include <memory>
#include <vector>

namespace {

// The walk's capacity, on the heap.
struct PathBuffer {
    wchar_t text[kCopyPathCapacity];
};

std::wstring FinalPath(HANDLE handle) {
    std::unique_ptr<PathBuffer> path(new PathBuffer);
    return FinalPathOf(handle, path->text) ? std::wstring(path->text) : std::wstring();
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
    return !folder.empty() && folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

struct Listed {
    std::wstring name;
    bool folder;
};

// The names of the folder at `final`, without "." and "..", at most `max`;
// false when it cannot be listed whole.
bool List(const std::wstring& final, size_t max, std::vector<Listed>* names) {
    WIN32_FIND_DATAW found;
    SearchHandle search(FindFirstFileW(Join(final, L"*").c_str(), &found));
    if (!search.valid()) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (names->size() >= max) return false;
        names->push_back(Listed{name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search.get(), &found));
    return GetLastError() == ERROR_NO_MORE_FILES;
}

bool Walk(const std::wstring& final, const std::wstring& relative, int depth, int maxDepth, size_t* left,
          std::wstring* where, EntryKind* kind) {
    std::vector<Listed> names;
    if (depth > maxDepth || !List(final, *left, &names)) {
        *where = relative;
        *kind = EntryKind::kUnchecked;
        return true;
    }
    *left -= names.size();
    for (const Listed& entry : names) {
        const std::wstring inner = relative.empty() ? entry.name : relative + L"\\" + entry.name;
        FileHandle handle;
        const EntryKind found = OpenEntry(final, entry.name, FILE_READ_ATTRIBUTES, &handle);
        if (found == EntryKind::kLink || found == EntryKind::kUnchecked ||
            (found == EntryKind::kFolder) != entry.folder) {
            *where = inner;
            *kind = found == EntryKind::kUnchecked ? found : EntryKind::kLink;
            return true;
        }
        if (found == EntryKind::kFolder && Walk(Join(final, entry.name), inner, depth + 1, maxDepth, left, where, kind))
            return true;
    }
    return false;
}

}  // namespace

EntryKind OpenEntry(const std::wstring& folderFinal, const std::wstring& name, DWORD access, FileHandle* handle) {
    const std::wstring path = Join(folderFinal, name);
    FileHandle entry(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL));
    BY_HANDLE_FILE_INFORMATION info;
    if (!entry.valid() || !GetFileInformationByHandle(entry.get(), &info)) return EntryKind::kUnchecked;
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || (!folder && info.nNumberOfLinks > 1))
        return EntryKind::kLink;
    const std::wstring final = FinalPath(entry.get());
    if (final.empty()) return EntryKind::kUnchecked;
    if (!SamePath(final.c_str(), path.c_str())) return EntryKind::kLink;
    *handle = std::move(entry);
    return folder ? EntryKind::kFolder : EntryKind::kFile;
}

std::wstring FinalFolderPath(const std::wstring& path) {
    std::wstring at = path, rest;
    for (;;) {
        FileHandle found(CreateFileW(at.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, NULL));
        if (found.valid()) {
            const std::wstring final = FinalPath(found.get());
            return final.empty() ? final : rest.empty() ? final : Join(final, rest.substr(1));
        }
        const DWORD error = GetLastError();
        const size_t slash = at.rfind(L'\\');
        if ((error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) || slash == std::wstring::npos ||
            slash + 1 >= at.size())
            return L"";
        rest = at.substr(slash) + rest;
        at.erase(slash);
        if (at.size() == 2 && at[1] == L':') at += L'\\';
    }
}

bool FindUnrealEntry(const std::wstring& folder, int maxDepth, size_t maxEntries, std::wstring* where,
                     EntryKind* kind) {
    // The folder itself as the author gave it; what it holds is checked.
    FileHandle root(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                NULL));
    const std::wstring final = root.valid() ? FinalPath(root.get()) : L"";
    if (final.empty()) {
        where->clear();
        *kind = EntryKind::kUnchecked;
        return true;
    }
    size_t left = maxEntries;
    return Walk(final, L"", 0, maxDepth, &left, where, kind);
}

bool SameOrInsidePath(const std::wstring& inner, const std::wstring& outer) {
    if (outer.empty() || inner.size() < outer.size()) return false;
    if (CompareStringOrdinal(inner.c_str(), static_cast<int>(outer.size()), outer.c_str(),
                             static_cast<int>(outer.size()), TRUE) != CSTR_EQUAL)
        return false;
    return inner.size() == outer.size() || inner[outer.size()] == L'\\' || outer.back() == L'\\';
}
