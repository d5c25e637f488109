#include "copy_folder.h"

#include "bounded_text.h"
#include "final_path.h"
#include "folder_handles.h"
#include "scoped_handles.h"
#include "setup_walk.h"

#include <sddl.h>

#include <new>

const wchar_t kSetupCopyPrefix[] = L"KorvellSetup-";
// Users may read and run what is inside, and change nothing: the logon
// may start the command from the administrator's unelevated session, which
// asks for elevation only once it could open the program. What the copy
// holds was on a medium for its users to read.
const wchar_t kSetupCopyDescriptor[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
const wchar_t kSetupCopyRecordKey[] = L"SOFTWARE\\KORVELL\\UpgradeAide";
const wchar_t kSetupCopyRecordValue[] = L"SetupCopy";
const wchar_t kSetupCopyProofValue[] = L"SetupCopies";

namespace {

// Names drawn before the helper gives up: with 64 random bits a second
// draw is already proof that someone is making the names taken.
const unsigned kNameDraws = 8;

// <temp>\<prefix><the name's 16 digits>.
bool ComposeCopyPath(const wchar_t* temp, ULONGLONG name, wchar_t (&folder)[kPathCapacity]) {
    return FormatW(folder, L"%s\\%s%08x%08x", temp, kSetupCopyPrefix, static_cast<unsigned>(name >> 32),
                   static_cast<unsigned>(name));
}

// Administrators, S-1-5-32-544, as the system lays a SID out.
const BYTE kAdministrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};

// The part of a self-relative descriptor at `offset`, when `length` bytes
// of it lie inside its `size`.
const BYTE* Within(const BYTE* descriptor, ULONG size, DWORD offset, ULONG length) {
    return offset && offset <= size && length <= size - offset ? descriptor + offset : nullptr;
}

bool SameBytes(const BYTE* a, const BYTE* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The folder carries the owner and the protected DACL of kSetupCopyDescriptor
// (a platform that keeps no descriptors, Wine, answers one of its own).
bool CarriesOwnDescriptor(HANDLE folder) {
    const LocalMemory own = ConvertCopyDescriptor();
    if (!own.valid()) return false;
    HeapBlock block(1024);
    ULONG size = 0;
    if (!block.valid() ||
        !NT_SUCCESS(sys::NtQuerySecurityObject(folder, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                               block.get(), 1024, &size)))
        return false;
    // Self-relative: the control word at 2, the owner's offset at 4, the DACL's at 16.
    const BYTE* found = static_cast<const BYTE*>(block.get());
    const BYTE* wanted = static_cast<const BYTE*>(own.get());
    const DWORD* foundOffsets = reinterpret_cast<const DWORD*>(found + 4);
    const DWORD* wantedOffsets = reinterpret_cast<const DWORD*>(wanted + 4);
    const WORD control = *reinterpret_cast<const WORD*>(found + 2);
    const BYTE* owner = Within(found, size, foundOffsets[0], sizeof(kAdministrators));
    const BYTE* wantedDacl = wanted + wantedOffsets[3];
    const WORD daclSize = *reinterpret_cast<const WORD*>(wantedDacl + 2);
    const BYTE* dacl = Within(found, size, foundOffsets[3], daclSize);
    return size >= 20 && (control & SE_DACL_PROTECTED) && owner &&
           SameBytes(owner, kAdministrators, sizeof(kAdministrators)) && dacl && SameBytes(dacl, wantedDacl, daclSize);
}

// The entry's path on its volume: the copy folder's own and what lies below.
const size_t kVolumePathCapacity = kPathCapacity + kCopyPathCapacity;

// What the file system tells of `entry`, its path left out.
bool FactsOf(HANDLE entry, EntryFacts* facts) {
    FactsQuery query(0);
    DWORD error = 0;
    return query.valid() && query.Ask(entry, facts, &error);
}

// What proves the folder `folder` holds: its id, and its Setup.exe's.
bool ProofOf(HANDLE folder, CopyProof* proof) {
    EntryFacts facts, setup;
    FileHandle setupFile;
    if (!FactsOf(folder, &facts)) return false;
    proof->folderIndex = facts.index;
    if (!NT_SUCCESS(OpenInFolder(folder, kSetupExeName, FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_NON_DIRECTORY_FILE,
                                 &setupFile)) ||
        !FactsOf(setupFile.get(), &setup))
        return true;
    proof->setupIndex = setup.index;
    proof->setupSize = setup.size;
    proof->setupWritten = setup.written;
    return true;
}

bool Dispose(HANDLE entry) {
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

// Removes what a proven copy holds, each entry from its folder's handle.
class Removal {
public:
    Removal() : query_(kVolumePathCapacity) {}

    // True when the folder `folder` holds is empty afterwards.
    bool Run(HANDLE folder) {
        EntryFacts facts;
        DWORD error = 0;
        if (!query_.valid() || !query_.Ask(folder, &facts, &error) || facts.pathLength >= kPathCapacity) return false;
        for (size_t i = 0; i < facts.pathLength; ++i) path_[i] = facts.path[i];
        path_[pathLength_ = facts.pathLength] = 0;
        return Entries(folder, 0);
    }

private:
    bool Entries(HANDLE folder, unsigned depth) {
        FolderListing listing(folder);
        ListedEntry entry;
        bool all = true;
        while (listing.Next(&entry)) {
            const size_t length = pathLength_;
            all = entry.name[0] && AppendName(path_, &pathLength_, entry.name) && Entry(folder, entry, depth) && all;
            path_[pathLength_ = length] = 0;
        }
        return all && listing.error() == 0;
    }

    bool Entry(HANDLE folder, const ListedEntry& listed, unsigned depth) {
        const ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        const DWORD careful = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY;
        FileHandle entry;
        // A plain file goes as the system's own deletion takes it: its name,
        // opened itself, is gone when the handle closes.
        if (!(listed.attributes & careful))
            return NT_SUCCESS(OpenInFolder(folder, listed.name, DELETE, share,
                                           FILE_NON_DIRECTORY_FILE | FILE_DELETE_ON_CLOSE, &entry));

        const bool directory = (listed.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const ACCESS_MASK access =
            DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | (directory ? FILE_LIST_DIRECTORY : 0);
        EntryFacts facts;
        DWORD error = 0;
        if (!NT_SUCCESS(OpenInFolder(folder, listed.name, access, share, 0, &entry)) ||
            !query_.Ask(entry.get(), &facts, &error))
            return false;
        // A link goes itself when the handle is the link; one the system
        // resolved elsewhere is left, and never followed.
        if ((listed.attributes | facts.attributes) & FILE_ATTRIBUTE_REPARSE_POINT)
            return (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) && Dispose(entry.get());
        if (!SamePath(facts.path, facts.pathLength, path_, pathLength_)) return false;
        if (facts.directory) return depth < kMaxCopyDepth && Entries(entry.get(), depth + 1) && Dispose(entry.get());
        // A read-only file: its attribute belongs to every name it has.
        if (facts.links > 1) return false;
        FILE_BASIC_INFO basic = {};
        const DWORD writable = facts.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        basic.FileAttributes = writable ? writable : FILE_ATTRIBUTE_NORMAL;
        return SetFileInformationByHandle(entry.get(), FileBasicInfo, &basic, sizeof(basic)) && Dispose(entry.get());
    }

    FactsQuery query_;
    wchar_t path_[kVolumePathCapacity] = {};
    size_t pathLength_ = 0;
};

}  // namespace

LocalMemory ConvertCopyDescriptor() {
    PSECURITY_DESCRIPTOR converted = NULL;
    if (!sys::ConvertStringSecurityDescriptorToSecurityDescriptorW(kSetupCopyDescriptor, SDDL_REVISION_1, &converted,
                                                                   NULL))
        return LocalMemory();
    return LocalMemory(converted);
}

bool SystemTempFolder(wchar_t (&path)[kPathCapacity]) {
    wchar_t windows[kPathCapacity];
    const UINT length = GetSystemWindowsDirectoryW(windows, kPathCapacity);
    if (length == 0 || length >= kPathCapacity) {
        path[0] = 0;
        return false;
    }
    return FormatW(path, L"%s\\Temp", windows);
}

FileHandle OpenRealFolder(const wchar_t* path, ACCESS_MASK access) {
    wchar_t expected[kPathCapacity + 4], final[kPathCapacity + 4];
    if (!FormatW(expected, L"\\\\?\\%s", path)) return FileHandle();
    FileHandle folder(CreateFileW(path, access | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL));
    FILE_BASIC_INFO basic;
    if (!folder.valid() || !GetFileInformationByHandleEx(folder.get(), FileBasicInfo, &basic, sizeof(basic)) ||
        !(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return FileHandle();
    if (!FinalPathOf(folder.get(), final) || !SamePath(final, expected)) return FileHandle();
    return folder;
}

Result MakeCopyFolder(const wchar_t* temp, RandomSource random, wchar_t (&folder)[kPathCapacity], CopyProof* proof,
                      FileHandle* made) {
    folder[0] = 0;
    const LocalMemory descriptor = ConvertCopyDescriptor();
    if (!descriptor.valid()) return FailWithLastError(kErrSetupCopyFolderNotMade);
    SECURITY_ATTRIBUTES security = {sizeof(security), descriptor.get(), FALSE};
    DWORD error = ERROR_ALREADY_EXISTS;
    for (unsigned draw = 0; draw < kNameDraws; ++draw) {
        unsigned int drawn[2] = {};
        if (!random(drawn, sizeof(drawn))) return Fail(kErrSetupCopyFolderNotMade);
        proof->name = (static_cast<ULONGLONG>(drawn[0]) << 32) | drawn[1];
        if (!ComposeCopyPath(temp, proof->name, folder)) return Fail(kErrSetupCopyFolderNotMade);
        if (CreateDirectoryW(folder, &security)) {
            error = ERROR_SUCCESS;
            break;
        }
        error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) break;
    }
    if (error == ERROR_SUCCESS) {
        *made = OpenRealFolder(folder, FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | READ_CONTROL);
        EntryFacts facts;
        if (made->valid() && FactsOf(made->get(), &facts)) {
            proof->folderIndex = facts.index;
            proof->descriptorKept = CarriesOwnDescriptor(made->get()) ? 1 : 0;
            return Done();
        }
        made->Release();
        // Nobody else can have changed what was just made; this removes an
        // empty folder only, and never follows a link.
        RemoveDirectoryW(folder);
        error = ERROR_BAD_PATHNAME;
    }
    folder[0] = 0;
    return Fail(kErrSetupCopyFolderNotMade, error);
}

void ProveCopy(HANDLE made, CopyProof* proof) { static_cast<void>(ProofOf(made, proof)); }

FileHandle OpenProvenCopy(const CopyProof& proof, ACCESS_MASK access) {
    wchar_t temp[kPathCapacity], path[kPathCapacity];
    if (!SystemTempFolder(temp) || !ComposeCopyPath(temp, proof.name, path)) return FileHandle();
    FileHandle folder = OpenRealFolder(path, access | READ_CONTROL);
    CopyProof found = {};
    if (!folder.valid() || !ProofOf(folder.get(), &found) || found.folderIndex != proof.folderIndex ||
        (proof.descriptorKept && !CarriesOwnDescriptor(folder.get())))
        return FileHandle();
    if (proof.setupIndex && (found.setupIndex != proof.setupIndex || found.setupSize != proof.setupSize ||
                             found.setupWritten != proof.setupWritten))
        return FileHandle();
    return folder;
}

bool IsProvenCopyFolder(const wchar_t* path) {
    wchar_t temp[kPathCapacity], named[kPathCapacity];
    RecordedCopies recorded;
    ReadRecordedCopies(&recorded);
    if (!SystemTempFolder(temp)) return false;
    for (unsigned i = 0; i < recorded.count; ++i)
        if (ComposeCopyPath(temp, recorded.copies[i].name, named) && TextEquals(named, path))
            return recorded.copies[i].setupIndex != 0 && OpenProvenCopy(recorded.copies[i], 0).valid();
    return false;
}

void RemoveOwnCopy(const CopyProof& proof) {
    const FileHandle folder = OpenProvenCopy(proof, DELETE);
    if (!folder.valid()) return;
    HeapBlock block(sizeof(Removal));
    if (!block.valid()) return;
    Removal* removal = new (block.get()) Removal;
    if (removal->Run(folder.get())) Dispose(folder.get());
    removal->~Removal();
}

void ReadRecordedCopies(RecordedCopies* recorded) {
    recorded->count = 0;
    KeyHandle key;
    if (key.Open(HKEY_LOCAL_MACHINE, kSetupCopyRecordKey, KEY_QUERY_VALUE) != ERROR_SUCCESS) return;
    DWORD type = 0, bytes = sizeof(recorded->copies);
    if (sys::RegQueryValueExW(key.get(), kSetupCopyProofValue, NULL, &type, reinterpret_cast<BYTE*>(recorded->copies),
                              &bytes) != ERROR_SUCCESS ||
        type != REG_BINARY || bytes % sizeof(CopyProof) != 0)
        return;
    recorded->count = bytes / sizeof(CopyProof);
}

namespace {

LSTATUS WriteRecordValue(const wchar_t* name, DWORD type, const void* data, size_t bytes) {
    KeyHandle key;
    const LSTATUS opened = key.Create(HKEY_LOCAL_MACHINE, kSetupCopyRecordKey, KEY_SET_VALUE);
    if (opened != ERROR_SUCCESS) return opened;
    return sys::RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(bytes));
}

}  // namespace

LSTATUS WriteRecordedCopies(const RecordedCopies& recorded) {
    return WriteRecordValue(kSetupCopyProofValue, REG_BINARY, recorded.copies, recorded.count * sizeof(CopyProof));
}

LSTATUS RecordRegisteredCopy(const wchar_t* path) {
    return WriteRecordValue(kSetupCopyRecordValue, REG_SZ, path, (TextLength(path) + 1) * sizeof(wchar_t));
}
