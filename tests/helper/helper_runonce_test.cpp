// The deferred registration: the RunOnce value as the system will read it
// at the next logon, and the setup folder used exactly as composed.
#include "helper_support.h"

#include <sddl.h>

#include <memory>
#include <string>
#include <vector>

namespace helper_tests {
namespace {

class HelperRunOnce : public ::testing::Test {
protected:
    HelperRunOnce() : medium_(bench::ScratchFolder() + L"\\medium") {}
    RunOnceValueGuard runOnce_;
    bench::Medium medium_;
};

TEST_F(HelperRunOnce, ExistingValueIsReplaced) {
    FillMedium(medium_);
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_SET_VALUE, &key));
    const std::wstring old = L"%SystemRoot%\\an older and much longer command that was registered before.exe /x";
    RegSetValueExW(key, kRunOnceValue, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(old.c_str()),
                   static_cast<DWORD>((old.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);

    bench::RunResult result = RunHelper(Quote(medium_.root()) + L" /S");

    EXPECT_TRUE(Succeeded(result));
    std::wstring copy;
    EXPECT_TRUE(RegistersACopy(true, &copy));  // REG_SZ, its terminator counted
}

// What the registration needs is checked before the first removal call:
// the old components must not be removed when nothing can be scheduled.
// The trace shows the registration's lines up to where it stopped: the
// installer's path before its test, the command before the key is opened.
struct BlockedCase {
    const char* name;
    unsigned int code;
    bool installerFolder;  // a folder named Setup.exe instead of none
    bool keyAway;          // the RunOnce key is missing
};

const BlockedCase kBlockedCases[] = {
    {"MissingInstaller", 0x8081010b, false, false},
    {"InstallerIsAFolder", 0x8081010b, true, false},
    {"MissingKeyIsNotCreated", 0x8081031f, false, true},
};

class HelperRegistrationBlocked : public HelperRunOnce, public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(HelperRegistrationBlocked, RemovesNothing) {
    const BlockedCase& c = GetParam();
    MakerFolders folders;
    folders.AddAllComponents();
    FillMedium(medium_);
    if (c.code == 0x8081010b) bench::RemoveTree(medium_.Path(L"Setup.exe"));
    if (c.installerFolder) CreateDirectoryW(medium_.Path(L"Setup.exe").c_str(), NULL);
    std::unique_ptr<RunOnceKeyAway> keyAway;
    if (c.keyAway) {
        keyAway.reset(new RunOnceKeyAway);
        ASSERT_TRUE(keyAway->away());
    }

    bench::RunResult result = RunHelper(Quote(medium_.root()) + L" /SD");

    EXPECT_TRUE(FailedWithBox(result, c.code));
    std::string lists;
    for (const wchar_t* list : {kZrlList, kCommonList, kFamilyBList})
        lists += "SettingFile[" + Bytes(medium_.UpgradeFolder() + L"\\" + list) + "]\r\n";
    const std::string installer = Bytes(medium_.Path(L"Setup.exe"));
    lists += "Setup File[" + installer + "]\r\n";
    if (c.keyAway) lists += "Setup Command[\"" + installer + "\" /s]\r\n";
    EXPECT_EQ(lists, result.stdoutBytes);
    EXPECT_EQ((std::vector<std::string>{"load", "free"}), medium_.RemovalCalls()) << "a removal call was made";
    EXPECT_FALSE(ReadRunOnceValue().present);
    if (c.keyAway) { EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kRunOnceKey)); }
}

INSTANTIATE_TEST_SUITE_P(Table, HelperRegistrationBlocked, ::testing::ValuesIn(kBlockedCases),
                         [](const ::testing::TestParamInfo<BlockedCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

// The key with a DACL of its own for the test, and the old one put back
// through the handle opened before, which keeps its right to do so.
class RunOnceKeyDacl {
public:
    explicit RunOnceKeyDacl(const wchar_t* sddl) {
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, READ_CONTROL | WRITE_DAC, &key_) != ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot open the RunOnce key for its security";
            key_ = NULL;
            return;
        }
        DWORD size = 0;
        RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, NULL, &size);
        saved_.resize(size);
        if (!size || RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, &saved_[0], &size) != ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot read the RunOnce key's security";
            Close();
            return;
        }
        PSECURITY_DESCRIPTOR descriptor = NULL;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, NULL) ||
            RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, descriptor) != ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot set the test's security on the RunOnce key";
            Close();
        }
        LocalFree(descriptor);
    }
    ~RunOnceKeyDacl() {
        if (key_ && RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, &saved_[0]) != ERROR_SUCCESS)
            ADD_FAILURE() << "cannot restore the RunOnce key's security";
        Close();
    }
    bool applied() const { return key_ != NULL; }

private:
    void Close() {
        if (key_) RegCloseKey(key_);
        key_ = NULL;
    }
    HKEY key_ = NULL;
    std::vector<char> saved_;
};

struct KeyAccessCase {
    const char* name;
    const wchar_t* sddl;
    unsigned int code;  // 0: registered
};

const KeyAccessCase kKeyAccessCases[] = {
    // Setting values is all the registration needs.
    {"SetValueOnly", L"D:P(A;;0x2;;;WD)", 0},
    {"ReadOnly", L"D:P(A;;KR;;;WD)", 0x8081031f},
};

class HelperRunOnceAccess : public HelperRunOnce, public ::testing::WithParamInterface<KeyAccessCase> {};

TEST_P(HelperRunOnceAccess, KeyIsOpenedOnlyToSetValues) {
    const KeyAccessCase& c = GetParam();
    FillMedium(medium_);
    bench::RunResult result;
    {
        RunOnceKeyDacl dacl(c.sddl);
        ASSERT_TRUE(dacl.applied());
        result = RunHelper(Quote(medium_.root()));
    }
    RegistryValue value = ReadRunOnceValue();
    if (c.code) {
        EXPECT_TRUE(FailedWithBox(result, c.code));
        EXPECT_FALSE(value.present);
    } else {
        EXPECT_TRUE(Succeeded(result));
        std::wstring copy;
        EXPECT_TRUE(RegistersACopy(false, &copy));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HelperRunOnceAccess, ::testing::ValuesIn(kKeyAccessCases),
                         [](const ::testing::TestParamInfo<KeyAccessCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

// ---------------------------------------------------------------- setup folder forms

struct FolderCase {
    const char* name;
    const wchar_t* folderName;  // the medium's folder in the scratch folder
    bool trailingBackslash;     // given with a backslash at its end
    bool narrowable;            // the system's code page reads it back as it is
};

const FolderCase kFolderCases[] = {
    {"WithSpaces", L"my upgrade medium", false, true},
    {"TrailingBackslash", L"medium", true, true},
    {"LatinLetter", L"m\u00e9dium", false, true},
    // U+0080 narrows to byte 0x80, which code page 1252 reads as the euro sign.
    {"ByteReadAsAnotherCharacter", L"medium \u0080", false, false},
    {"CharacterAboveFF", L"medium \u03a9", false, false},
};

class HelperSetupFolder : public ::testing::TestWithParam<FolderCase> {
protected:
    RunOnceValueGuard runOnce_;
};

TEST_P(HelperSetupFolder, UsedExactlyAsComposed) {
    const FolderCase& c = GetParam();
    ASSERT_EQ(1252u, GetACP()) << "the cases assume the bench's English machine";
    bench::Medium medium(bench::ScratchFolder() + L"\\" + c.folderName);
    FillMedium(medium);
    MakerFolders folders;
    folders.AddFolder(L"Toolcase");
    std::wstring given = medium.root() + (c.trailingBackslash ? L"\\" : L"");
    // A backslash before the closing quote must be doubled to stay one.
    std::wstring argument = Quote(c.trailingBackslash ? given + L"\\" : given);

    bench::RunResult result = RunHelper(argument + L" /SD");

    std::string upgrade = Bytes(given) + "\\Upgrade\\";
    if (!c.narrowable) {
        // Such a path is never handed over as another one: the first list
        // counts as missing, and the trace shows what was looked for.
        EXPECT_TRUE(FailedWithBox(result, 0x8082010b));
        EXPECT_EQ("SettingFile[" + upgrade + "ZRL-DeleteFile.txt]\r\n", result.stdoutBytes);
        EXPECT_FALSE(bench::PathExists(medium.Path(L"Upgrade\\Purgekit.calls")));
        EXPECT_FALSE(ReadRunOnceValue().present);
        return;
    }
    ASSERT_TRUE(Succeeded(result));
    std::string lists;
    for (const wchar_t* list : {kZrlList, kCommonList, kFamilyBList, kZrlList, kFamilyBList})
        lists += "SettingFile[" + upgrade + Bytes(list) + "]\r\n";
    std::wstring copy;
    ASSERT_TRUE(RegistersACopy(true, &copy));
    EXPECT_EQ(lists + RegistrationTrace(copy, true), result.stdoutBytes);
    EXPECT_EQ(bench::ReadFileBytes(medium.Path(L"Setup.exe")), bench::ReadFileBytes(copy + L"\\Setup.exe"));
    std::string toolcase = Bytes(MakerFolder()) + "\\Toolcase|";
    std::vector<std::string> expected = {"load", "RemoveFilseSP|" + toolcase + upgrade + "ZRL-DeleteFile.txt",
                                         "RemoveFilseSP|" + toolcase + upgrade + "3317-DeleteFile.txt", "free"};
    EXPECT_EQ(expected, medium.RemovalCalls());
}

INSTANTIATE_TEST_SUITE_P(Table, HelperSetupFolder, ::testing::ValuesIn(kFolderCases),
                         [](const ::testing::TestParamInfo<FolderCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

}  // namespace
}  // namespace helper_tests
