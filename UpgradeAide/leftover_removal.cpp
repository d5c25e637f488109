#include "helper.h"

#include "bounded_text.h"
#include "debug_trace.h"
#include "error_box.h"
#include "machine_probes.h"
#include "system_dlls.h"

namespace {

typedef int(__stdcall* RemoveFunction)(const char* componentFolder, const char* deleteList);

const wchar_t kToolcaseList[] = L"ZRL-DeleteFile.txt";
const wchar_t kCommonList[] = L"none-Exception File.txt";
const wchar_t kFamilyBList[] = L"3317-DeleteFile.txt";
const wchar_t kFamilyAList[] = L"5802-DeleteFile.txt";

enum Export { kRemoveFilses, kRemoveFilseSP };

struct Row {
    const wchar_t* component;
    const wchar_t* deleteList;  // null: the family's list
    Export call;
};

const Row kComponentTable[] = {
    {L"Snapdeck", kCommonList, kRemoveFilses},
    {L"Toolcase", kToolcaseList, kRemoveFilseSP},
    {L"Glidepane", kCommonList, kRemoveFilses},
    {L"QMX", kCommonList, kRemoveFilses},
    {L"Watt Warden", kCommonList, kRemoveFilses},
    {L"Sysmedic", kCommonList, kRemoveFilses},
    {L"Toolcase", 0, kRemoveFilseSP},
};

}  // namespace

int GetSettingFile(const wchar_t* setupFolder, const wchar_t* deleteList, char* path, size_t capacity) {
    // A path that does not fit, or that the system's ANSI code page cannot
    // hold exactly, is never handed to the library: it counts as missing,
    // and the trace shows what was looked for.
    wchar_t wide[kPathCapacity];
    if (!FormatW(wide, kPathCapacity, L"%s\\%s\\%s", setupFolder, L"Upgrade", deleteList) ||
        !NarrowExact(path, capacity, wide)) {
        HelperTrace(L"SettingFile[%s\\%s\\%s]\n", setupFolder, L"Upgrade", deleteList);
        return 0;
    }
    HelperTrace(L"SettingFile[%S]\n", path);
    return sys::PathFileExistsA(path) ? 1 : 0;
}

int UnInstMOXIFiles(const wchar_t* setupFolder) {
    int family = kFamilyB;
    GetODMorOEM(&family);
    const wchar_t* familyList = family == kFamilyA ? kFamilyAList : kFamilyBList;

    char listPath[kPathCapacity];
    const wchar_t* required[] = {kToolcaseList, kCommonList, familyList};
    for (const wchar_t* list : required) {
        if (!GetSettingFile(setupFolder, list, listPath, kPathCapacity)) {
            ErrCodeBox(kErrDeleteListMissing);
            return 0;
        }
    }

    wchar_t libraryPath[kPathCapacity] = {};
    if (!FormatW(libraryPath, kPathCapacity, L"%s\\%s\\%s", setupFolder, L"Upgrade", L"Purgekit.dll") ||
        !sys::PathFileExistsW(libraryPath)) {
        ErrCodeBox(kErrRemovalLibraryMissing);
        return 0;
    }
    HMODULE library = LoadLibraryAtPath(libraryPath);
    if (reinterpret_cast<UINT_PTR>(library) < 32) {
        ErrCodeBox(kErrRemovalLibraryNotLoaded);
        return 0;
    }
    RemoveFunction exports[2];
    exports[kRemoveFilses] = reinterpret_cast<RemoveFunction>(reinterpret_cast<void*>(GetProcAddress(library, "RemoveFilses")));
    if (!exports[kRemoveFilses]) {
        FreeLibrary(library);
        ErrCodeBox(kErrNoRemoveFilses);
        return 0;
    }
    exports[kRemoveFilseSP] = reinterpret_cast<RemoveFunction>(reinterpret_cast<void*>(GetProcAddress(library, "RemoveFilseSP")));
    if (!exports[kRemoveFilseSP]) {
        FreeLibrary(library);
        ErrCodeBox(kErrNoRemoveFilseSP);
        return 0;
    }
    // Nothing is removed when the registration that must follow is already
    // known to fail: the old components would be gone and nothing scheduled.
    if (ErrorCode blocker = RegistrationBlocker(setupFolder)) {
        FreeLibrary(library);
        ErrCodeBox(blocker);
        return 0;
    }

    for (const Row& row : kComponentTable) {
        char componentPath[kPathCapacity];
        if (!GetTargetPath(row.component, componentPath, kPathCapacity)) continue;
        if (!GetSettingFile(setupFolder, row.deleteList ? row.deleteList : familyList, listPath, kPathCapacity))
            continue;
        exports[row.call](componentPath, listPath);
    }
    FreeLibrary(library);
    return 1;
}
