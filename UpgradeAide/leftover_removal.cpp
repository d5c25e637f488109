#include "helper.h"

#include "Purgekit.h"
#include "bounded_text.h"
#include "machine_probes.h"
#include "scoped_handles.h"
#include "system_dlls.h"

namespace {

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

PurgekitRemoveFunction FindExport(HMODULE library, const char* name) {
    return reinterpret_cast<PurgekitRemoveFunction>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

int GetSettingFile(const wchar_t* setupFolder, const wchar_t* deleteList, NarrowBuffer path) {
    // A path that does not fit, or that the system's ANSI code page cannot
    // hold exactly, is never handed to the library: it counts as missing,
    // and the trace shows what was looked for.
    wchar_t wide[kPathCapacity];
    if (!ComposeMediumPath(wide, setupFolder, deleteList, true) || !NarrowExact(path, wide)) {
        HelperTrace(L"SettingFile[%s\\%s\\%s]\n", setupFolder, kUpgradeFolderName, deleteList);
        return 0;
    }
    HelperTrace(L"SettingFile[%S]\n", path.data());
    return sys::PathFileExistsA(path.data()) ? 1 : 0;
}

void RequiredDeleteLists(int family, const wchar_t* (&lists)[3]) {
    lists[0] = kToolcaseList;
    lists[1] = kCommonList;
    lists[2] = family == kFamilyA ? kFamilyAList : kFamilyBList;
}

Result PrepareUnInstMOXIFiles(const wchar_t* setupFolder, RemovalLibrary* library) {
    int family = kFamilyB;
    GetODMorOEM(&family);
    const wchar_t* required[3];
    RequiredDeleteLists(family, required);
    char listPath[kPathCapacity];
    for (const wchar_t* list : required)
        if (!GetSettingFile(setupFolder, list, listPath)) return Fail(kErrDeleteListMissing, ERROR_FILE_NOT_FOUND);

    wchar_t libraryPath[kPathCapacity] = {};
    if (!ComposeMediumPath(libraryPath, setupFolder, kRemovalLibraryName, true)) return Fail(kErrRemovalLibraryMissing);
    if (!PathExists(libraryPath)) return Fail(kErrRemovalLibraryMissing, ERROR_FILE_NOT_FOUND);
    LibraryHandle module(LoadLibraryAtPath(libraryPath));
    if (!module.valid()) return FailWithLastError(kErrRemovalLibraryNotLoaded);
    // Both exports before any row, whichever rows apply. The owner frees the
    // library on the way out, before the entry shows the box.
    PurgekitRemoveFunction removeFiles = FindExport(module.get(), PURGEKIT_REMOVE_FILSES_NAME);
    if (!removeFiles) return FailWithLastError(kErrNoRemoveFilses);
    PurgekitRemoveFunction removeFilesSP = FindExport(module.get(), PURGEKIT_REMOVE_FILSE_SP_NAME);
    if (!removeFilesSP) return FailWithLastError(kErrNoRemoveFilseSP);

    library->module = static_cast<LibraryHandle&&>(module);
    library->removeFiles = removeFiles;
    library->removeFilesSP = removeFilesSP;
    library->family = family;
    return Done();
}

void UnInstMOXIFiles(const RemovalLibrary& library, const wchar_t* setupFolder) {
    const wchar_t* required[3];
    RequiredDeleteLists(library.family, required);
    const wchar_t* familyList = required[2];
    for (const Row& row : kComponentTable) {
        char componentPath[kPathCapacity];
        char listPath[kPathCapacity];
        if (!GetTargetPath(row.component, componentPath)) continue;
        if (!GetSettingFile(setupFolder, row.deleteList ? row.deleteList : familyList, listPath)) continue;
        PurgekitRemoveFunction call = row.call == kRemoveFilses ? library.removeFiles : library.removeFilesSP;
        call(componentPath, listPath);  // its answer is not looked at
    }
}
