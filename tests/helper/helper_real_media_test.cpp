// The helper on media as they come: at the root of a drive, with the
// system's own folders there, however the batch file hands the root on;
// with paths beyond 260 characters; on a system drive with little room
// left; and what it leaves alone of an earlier copy's place: a folder
// someone else made there, a file with more than one name, and a record it
// could not write.
#include "helper_support.h"
#include "setup_walk.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <vector>

namespace helper_tests {
namespace {

using Tree = std::vector<std::pair<std::wstring, std::string>>;

std::string Names(const Tree& tree) {
    std::string names;
    for (const auto& entry : tree) names += bench::Utf8(entry.first) + "\n";
    return names;
}

std::shared_ptr<void> HeldWithoutSharing(const std::wstring& path) {
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    EXPECT_NE(INVALID_HANDLE_VALUE, held) << bench::Utf8(path);
    return std::shared_ptr<void>(held, [](void* h) { CloseHandle(h); });
}

void MakeFolder(const std::wstring& path, DWORD attributes = 0) {
    EXPECT_TRUE(CreateDirectoryW((L"\\\\?\\" + path).c_str(), NULL)) << bench::Utf8(path);
    if (attributes) { EXPECT_TRUE(SetFileAttributesW(path.c_str(), attributes)) << bench::Utf8(path); }
}

// ---------------------------------------------------------------- a drive root

struct RootCase {
    const char* name;
    const wchar_t* argument;  // <R> the drive root, "X:\"
    const char* traced;       // how the first delete list's trace line begins after the letter
};

const RootCase kRootCases[] = {
    // As the launcher composes it and a batch file hands %1 on.
    {"Quoted", L"\"<R>\"", ":\\\\Upgrade\\"},
    // As the template batch file hands it on, for the platform's rule.
    {"QuotedWithDot", L"\"<R>.\"", ":\\.\\Upgrade\\"},
    {"QuotedWithDoubledBackslash", L"\"<R>\\\"", ":\\\\Upgrade\\"},
    {"Unquoted", L"<R>", ":\\\\Upgrade\\"},
};

class HelperDriveRoot : public ::testing::TestWithParam<RootCase> {
protected:
    RunOnceValueGuard runOnce_;
};

// The volume's own folders are left out: System Volume Information, which
// only SYSTEM may open on NTFS (here a file in it is held open without
// sharing), and $RECYCLE.BIN with other users' deleted files, and anything
// hidden and system at the top; a hidden folder of the medium's is copied.
TEST_P(HelperDriveRoot, CopiesTheMediumButWhatTheSystemKeepsThere) {
    const RootCase& c = GetParam();
    bench::ScopedDrive drive;
    ASSERT_TRUE(drive.mapped());
    bench::Medium medium(drive.root());
    FillMedium(medium);
    MakeFolder(medium.Path(L"System Volume Information"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    bench::WriteFileBytes(medium.Path(L"System Volume Information\\tracking.log"), "the volume's\r\n");
    std::shared_ptr<void> held = HeldWithoutSharing(medium.Path(L"System Volume Information\\tracking.log"));
    MakeFolder(medium.Path(L"$RECYCLE.BIN"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    MakeFolder(medium.Path(L"$RECYCLE.BIN\\S-1-5-21-1-2-3-1001"));
    bench::WriteFileBytes(medium.Path(L"$RECYCLE.BIN\\S-1-5-21-1-2-3-1001\\$RX1.txt"), "someone's deleted file\r\n");
    bench::WriteFileBytes(medium.Path(L"pagefile.sys"), "swap\r\n");
    SetFileAttributesW(medium.Path(L"pagefile.sys").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    MakeFolder(medium.Path(L"Extras"), FILE_ATTRIBUTE_HIDDEN);
    bench::WriteFileBytes(medium.Path(L"Extras\\readme.txt"), "the medium's own\r\n");

    std::wstring argument = c.argument;
    argument.replace(argument.find(L"<R>"), 3, drive.root());
    bench::RunResult result = RunHelper(argument + L" /SD");
    held.reset();

    ASSERT_TRUE(Succeeded(result)) << result.stdoutBytes;
    const std::string first = std::string(1, static_cast<char>(drive.letter())) + c.traced + "ZRL-DeleteFile.txt]";
    EXPECT_EQ(0u, result.stdoutBytes.find("SettingFile[" + first)) << result.stdoutBytes;
    std::wstring copy;
    ASSERT_TRUE(RegistersACopy(true, &copy));
    EXPECT_EQ("Extras\\\nExtras\\readme.txt\nSetup.exe\n", Names(TreeOf(copy)));
    EXPECT_EQ(bench::ReadFileBytes(medium.Path(L"Setup.exe")), bench::ReadFileBytes(copy + L"\\Setup.exe"));
}

INSTANTIATE_TEST_SUITE_P(Table, HelperDriveRoot, ::testing::ValuesIn(kRootCases),
                         [](const ::testing::TestParamInfo<RootCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

// Which folders count as the root of a drive or share, and which entries at
// one the system keeps there, in process.
TEST(HelperDriveRootNames, AreTheSystemsOwnAtItsTop) {
    const struct {
        const wchar_t* folder;
        bool root;
    } roots[] = {
        {L"C:\\", true},
        {L"c:\\.", true},
        {L"C:\\.\\", true},
        {L"\\\\?\\C:\\", true},
        {L"\\\\srv\\share", true},
        {L"\\\\srv\\share\\", true},
        {L"\\\\?\\UNC\\srv\\share", true},
        {L"C:\\windows", false},
        {L"C:\\windows\\..\\windows", false},
        {L"\\\\srv\\share\\medium", false},
        {L"\\\\srv", false},
    };
    for (const auto& r : roots) EXPECT_EQ(r.root, IsDriveRoot(r.folder)) << bench::Utf8(r.folder);
    const DWORD hidden = FILE_ATTRIBUTE_HIDDEN, system = FILE_ATTRIBUTE_SYSTEM, folder = FILE_ATTRIBUTE_DIRECTORY;
    const struct {
        const wchar_t* name;
        DWORD attributes;
        bool kept;
    } entries[] = {
        {L"System Volume Information", folder, true},  {L"$Recycle.Bin", folder, true},
        {L"pagefile.sys", hidden | system, true},      {L"RECYCLER", folder | hidden | system, true},
        {L"Extras", folder | hidden, false},           {L"boot.ini", system, false},
        {L"Setup.exe", FILE_ATTRIBUTE_ARCHIVE, false},
    };
    for (const auto& e : entries) EXPECT_EQ(e.kept, IsKeptBySystem(e.name, e.attributes)) << bench::Utf8(e.name);
}

// ---------------------------------------------------------------- long paths

// A payload whose files lie more than 260 characters deep is copied whole.
TEST(HelperLongPaths, AreCopied) {
    RunOnceValueGuard runOnce;
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    FillMedium(medium);
    std::wstring relative = L"Payload";
    MakeFolder(medium.Path(relative.c_str()));
    for (wchar_t part = L'a'; part < L'f'; ++part) {
        relative += L"\\" + std::wstring(60, part);
        MakeFolder(medium.Path(relative.c_str()));
    }
    relative += L"\\data.cab";
    const std::wstring deep = medium.Path(relative.c_str());
    ASSERT_GT(deep.size(), 300u);
    bench::WriteFileBytes(deep, "deep inside the payload\r\n");

    ASSERT_TRUE(Succeeded(RunHelper(Quote(medium.root()) + L" /S")));
    std::wstring copy;
    ASSERT_TRUE(RegistersACopy(true, &copy));
    EXPECT_EQ("deep inside the payload\r\n", bench::ReadFileBytes(copy + L"\\" + relative));
    EXPECT_EQ(bench::ReadFileBytes(medium.Path(L"Setup.exe")), bench::ReadFileBytes(copy + L"\\Setup.exe"));
}

// ---------------------------------------------------------------- thousands of files

// An installer folder as suites have them: folders of more entries than one
// listing batch holds, each file with bytes of its own. The copy is the
// medium's tree exactly, and the next run removes that copy whole, however
// many batches its folders take.
TEST(HelperLargeFolders, AreCopiedWholeAndRemovedWholeAgain) {
    RunOnceValueGuard runOnce;
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    FillMedium(medium);
    for (const wchar_t* folder : {L"Cabinets", L"Cabinets\\Languages"}) {
        MakeFolder(medium.Path(folder));
        for (int n = 0; n < 1500; ++n) {
            const std::wstring name =
                std::wstring(folder) + L"\\component file with a longer name " + std::to_wstring(n) + L".dat";
            bench::WriteFileBytes(medium.Path(name.c_str()), "part " + std::to_string(n) + "\r\n");
        }
    }
    Tree expected;
    for (const auto& entry : TreeOf(medium.root()))
        if (entry.first.compare(0, 8, L"Upgrade\\") != 0) expected.push_back(entry);
    ASSERT_GT(expected.size(), 3000u);

    ASSERT_TRUE(Succeeded(RunHelper(Quote(medium.root()) + L" /S")));
    std::wstring first;
    ASSERT_TRUE(RegistersACopy(true, &first));
    EXPECT_TRUE(expected == TreeOf(first)) << "the copy is not the medium's tree";

    ASSERT_TRUE(Succeeded(RunHelper(Quote(medium.root()) + L" /S")));
    std::wstring second;
    ASSERT_TRUE(RegistersACopy(true, &second));
    EXPECT_NE(first, second);
    EXPECT_FALSE(bench::PathExists(first)) << "the earlier copy is not removed whole";
    EXPECT_TRUE(expected == TreeOf(second)) << "the second copy is not the medium's tree";
}

// ---------------------------------------------------------------- too little room

// A sparse file (nothing written on the medium) whose whole size fits into
// what is free on the system drive, but not with the reserve left beside
// it: the copy would write all of it. It is held open without sharing, so
// that a helper that went on would fail at reading it, not fill the drive.
TEST(HelperSpace, LeavesAReserveOnTheSystemDrive) {
    RunOnceValueGuard runOnce;
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    FillMedium(medium);
    MakerFolders folders;
    folders.AddAllComponents();
    ULARGE_INTEGER available;
    ASSERT_TRUE(GetDiskFreeSpaceExW(SystemTemp().c_str(), &available, NULL, NULL));
    const ULONGLONG kMargin = 256ull << 20;
    ASSERT_GT(available.QuadPart, 2 * kMargin);
    HANDLE file = CreateFileW(medium.Path(L"data.cab").c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    LARGE_INTEGER size;
    size.QuadPart = static_cast<LONGLONG>(available.QuadPart - kMargin);
    ASSERT_TRUE(file != INVALID_HANDLE_VALUE && SetFilePointerEx(file, size, NULL, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
    std::shared_ptr<void> held = HeldWithoutSharing(medium.Path(L"data.cab"));
    const std::vector<std::wstring> before = CopyFolders();

    bench::RunResult result = RunHelper(Quote(medium.root()) + L" /S");
    held.reset();

    EXPECT_TRUE(FailedWithBox(result, 0x80810511));
    EXPECT_EQ((std::vector<std::string>{"load", "free"}), medium.RemovalCalls()) << "a removal call was made";
    EXPECT_FALSE(ReadRunOnceValue().present);
    EXPECT_EQ(before, CopyFolders());
}

// ---------------------------------------------------------------- the record

// The helper's record key, made unwritable (and put back as it was).
class UnwritableRecord {
public:
    UnwritableRecord() {
        made_ = !KeyExists(HKEY_LOCAL_MACHINE, kCopyRecordKey);
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCopyRecordKey, 0, NULL, 0, READ_CONTROL | WRITE_DAC, NULL, &key_,
                            NULL) != ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot open the record key";
            return;
        }
        DWORD size = 0;
        RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, NULL, &size);
        saved_.resize(size);
        if (!size || RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, saved_.data(), &size) != ERROR_SUCCESS)
            ADD_FAILURE() << "cannot read the record key's security";
        PSECURITY_DESCRIPTOR readOnly = NULL;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KR;;;WD)", SDDL_REVISION_1, &readOnly,
                                                                  NULL)) {
            ADD_FAILURE() << "no descriptor";
            return;
        }
        EXPECT_EQ(ERROR_SUCCESS, RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, readOnly));
        LocalFree(readOnly);
        HKEY probe;
        EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCopyRecordKey, 0, KEY_SET_VALUE, &probe))
            << "the key can still be written";
    }
    ~UnwritableRecord() {
        if (!key_) return;
        if (!saved_.empty()) RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, saved_.data());
        RegCloseKey(key_);
        if (made_) RegDeleteKeyW(HKEY_LOCAL_MACHINE, kCopyRecordKey);
    }
    UnwritableRecord(const UnwritableRecord&) = delete;
    UnwritableRecord& operator=(const UnwritableRecord&) = delete;

private:
    HKEY key_ = NULL;
    bool made_ = false;
    std::vector<BYTE> saved_;
};

// A copy that nothing would name is removed again, before anything else is.
TEST(HelperRecord, ThatCannotBeWrittenStopsTheRunBeforeAnythingIsRemoved) {
    RunOnceValueGuard runOnce;
    bench::Medium medium(bench::ScratchFolder() + L"\\medium");
    FillMedium(medium);
    MakerFolders folders;
    folders.AddAllComponents();
    const std::vector<std::wstring> before = CopyFolders();
    UnwritableRecord record;

    bench::RunResult result = RunHelper(Quote(medium.root()) + L" /S");

    EXPECT_TRUE(FailedWithBox(result, 0x80810711));
    EXPECT_EQ((std::vector<std::string>{"load", "free"}), medium.RemovalCalls()) << "a removal call was made";
    EXPECT_FALSE(ReadRunOnceValue().present);
    EXPECT_EQ(before, CopyFolders()) << "a copy is left that nothing names";
}

// ---------------------------------------------------------------- what the helper did not make

// A read-only file elsewhere on the PC with a second name: its attribute is
// the file's, whichever name is used.
class OutsideFile {
public:
    explicit OutsideFile(const std::wstring& path) : path_(path) {
        bench::WriteFileBytes(path, "a file of the PC\r\n");
        EXPECT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    ~OutsideFile() { bench::RemoveTree(path_); }
    OutsideFile(const OutsideFile&) = delete;
    OutsideFile& operator=(const OutsideFile&) = delete;

    void LinkAs(const std::wstring& name) const {
        EXPECT_TRUE(CreateHardLinkW(name.c_str(), path_.c_str(), NULL)) << bench::Utf8(name);
    }
    bool Untouched() const {
        const DWORD attributes = GetFileAttributesW(path_.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
               bench::ReadFileBytes(path_) == "a file of the PC\r\n";
    }

private:
    std::wstring path_;
};

class HelperEarlierCopyPlace : public ::testing::Test {
protected:
    HelperEarlierCopyPlace() : scratch_(bench::ScratchFolder()), medium_(scratch_ + L"\\medium") {
        FillMedium(medium_);
    }

    // The copy a first run made and recorded.
    std::wstring FirstCopy() {
        EXPECT_TRUE(Succeeded(RunHelper(Quote(medium_.root()) + L" /S")));
        return RegisteredCopy(true);
    }

    RunOnceValueGuard runOnce_;
    std::wstring scratch_;
    bench::Medium medium_;
};

// The recorded copy was cleaned away, and a user made a folder of its name
// holding a second name of a read-only file: not the helper's, so nothing
// of it is touched.
TEST_F(HelperEarlierCopyPlace, FolderSomeoneElseMadeIsLeftAlone) {
    const std::wstring earlier = FirstCopy();
    ASSERT_FALSE(earlier.empty());
    bench::RemoveTree(earlier);
    const OutsideFile outside(scratch_ + L"\\outside.dat");
    ASSERT_TRUE(CreateDirectoryW(earlier.c_str(), NULL));
    outside.LinkAs(earlier + L"\\linked.dat");
    bench::WriteFileBytes(earlier + L"\\notes.txt", "a user's\r\n");

    ASSERT_TRUE(Succeeded(RunHelper(Quote(medium_.root()) + L" /S")));

    EXPECT_NE(earlier, RegisteredCopy(true));
    EXPECT_TRUE(outside.Untouched()) << "the file behind the second name was changed";
    EXPECT_TRUE(bench::PathExists(earlier + L"\\linked.dat"));
    EXPECT_EQ("a user's\r\n", bench::ReadFileBytes(earlier + L"\\notes.txt"));
    bench::RemoveTree(earlier);
}

// The helper's own earlier copy, with a second name of a read-only file in
// it: that entry stays, and the folder with it; everything else goes.
TEST_F(HelperEarlierCopyPlace, ReadOnlyFileWithASecondNameIsLeftInItsOwnCopy) {
    const std::wstring earlier = FirstCopy();
    ASSERT_FALSE(earlier.empty());
    const OutsideFile outside(scratch_ + L"\\outside.dat");
    outside.LinkAs(earlier + L"\\linked.dat");
    bench::WriteFileBytes(earlier + L"\\Setup.log", "installed\r\n");
    SetFileAttributesW((earlier + L"\\Setup.log").c_str(), FILE_ATTRIBUTE_READONLY);

    ASSERT_TRUE(Succeeded(RunHelper(Quote(medium_.root()) + L" /S")));

    EXPECT_NE(earlier, RegisteredCopy(true));
    EXPECT_TRUE(outside.Untouched()) << "the file behind the second name was changed";
    EXPECT_TRUE(bench::PathExists(earlier + L"\\linked.dat"));
    EXPECT_FALSE(bench::PathExists(earlier + L"\\Setup.exe")) << "the rest of the earlier copy is still there";
    EXPECT_FALSE(bench::PathExists(earlier + L"\\Setup.log"));
    bench::RemoveTree(earlier);
}

}  // namespace
}  // namespace helper_tests
