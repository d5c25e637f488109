#include "medium.h"

#include "bench.h"
#include "../fixtures/version_placeholder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace bench {

namespace {

bool IsDriveRoot(const std::wstring& path) {
    return (path.size() == 2 || (path.size() == 3 && path[2] == L'\\')) && path[1] == L':' &&
           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

void CreateFolders(const std::wstring& path) {
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), NULL);
    CreateDirectoryW(path.c_str(), NULL);
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        ADD_FAILURE() << "cannot create the folder " << Utf8(path);
}

std::wstring Widen(const std::string& bytes, UINT codePage) {
    if (bytes.empty()) return std::wstring();
    int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), NULL, 0);
    std::wstring text(n > 0 ? static_cast<size_t>(n) : 0, L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], n);
    return text;
}

// Complete lines only (a line still being written is left out), without
// their line ends.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        size_t stop = end > start && bytes[end - 1] == '\r' ? end - 1 : end;
        lines.push_back(bytes.substr(start, stop - start));
    }
    return lines;
}

// Polls until the record holds a complete line; false when the time ran out.
bool WaitForLine(const std::wstring& path, unsigned timeoutMs) {
    DWORD started = GetTickCount();
    for (;;) {
        if (ReadFileBytes(path).find('\n') != std::string::npos) return true;
        if (GetTickCount() - started >= timeoutMs) return false;
        Sleep(20);
    }
}

// The command line without the program name (as the CRT cuts it) and
// without the one space that the shell puts before the parameters.
std::wstring AfterProgramName(const std::wstring& commandLine) {
    size_t at = 0;
    if (!commandLine.empty() && commandLine[0] == L'"') {
        at = commandLine.find(L'"', 1);
        at = at == std::wstring::npos ? commandLine.size() : at + 1;
    } else {
        at = commandLine.find_first_of(L" \t");
        if (at == std::wstring::npos) at = commandLine.size();
    }
    if (at < commandLine.size() && commandLine[at] == L' ') ++at;
    return commandLine.substr(at);
}

std::vector<std::wstring> InstallerLines(const std::wstring& record) {
    std::vector<std::wstring> starts;
    for (const std::string& line : Lines(ReadFileBytes(record)))
        starts.push_back(AfterProgramName(Widen(line, CP_UTF8)));
    return starts;
}

// Wine's cmd writes redirected echo output in the ANSI code page.
std::vector<std::wstring> BatchLines(const std::wstring& record) {
    std::vector<std::wstring> starts;
    for (const std::string& line : Lines(ReadFileBytes(record))) starts.push_back(Widen(line, CP_ACP));
    return starts;
}

// Rewrites the placeholder ProductVersion of an installer.exe image.
bool PatchProductVersion(std::string& image, const std::wstring& version) {
    static const char placeholder[] = KORVELL_VERSION_PLACEHOLDER;
    static_assert(sizeof(placeholder) == KORVELL_VERSION_PLACEHOLDER_CHARS + 1,
                  "the placeholder must hold exactly its declared number of characters");
    std::string pattern;
    for (const char* p = placeholder; *p; ++p) {
        pattern.push_back(*p);
        pattern.push_back('\0');
    }
    size_t at = image.find(pattern);
    if (at == std::string::npos || image.find(pattern, at + 1) != std::string::npos) return false;

    // String header: wLength, wValueLength, wType, then L"ProductVersion\0"
    // (36 bytes, already aligned), then the value.
    static const wchar_t key[] = L"ProductVersion";
    if (at < 36 || std::memcmp(&image[at - 30], key, sizeof(key)) != 0) return false;

    size_t length =
        version.size() < KORVELL_VERSION_PLACEHOLDER_CHARS ? version.size() : KORVELL_VERSION_PLACEHOLDER_CHARS;
    for (size_t i = 0; i < KORVELL_VERSION_PLACEHOLDER_CHARS; ++i) {
        wchar_t c = i < length ? version[i] : L'\0';
        image[at + 2 * i] = static_cast<char>(c & 0xFF);
        image[at + 2 * i + 1] = static_cast<char>(c >> 8);
    }
    // The value length counts characters with the terminator, as windres
    // writes it.
    unsigned valueLength = static_cast<unsigned>(length) + 1;
    image[at - 34] = static_cast<char>(valueLength & 0xFF);
    image[at - 33] = static_cast<char>(valueLength >> 8);
    return true;
}

// The file offset of the first RT_VERSION data entry of a PE image, and the
// file offset of the data it points to; false when the image has none.
bool FindVersionEntry(const std::string& image, size_t* entryAt, size_t* dataAt) {
    auto u16 = [&](size_t at) -> size_t {
        return at + 2 <= image.size() ? *reinterpret_cast<const WORD*>(&image[at]) : 0;
    };
    auto u32 = [&](size_t at) -> DWORD {
        return at + 4 <= image.size() ? *reinterpret_cast<const DWORD*>(&image[at]) : 0;
    };
    const size_t nt = u32(0x3C), optional = nt + 24;
    const DWORD rsrcRva = u32(optional + 96 + 8 * IMAGE_DIRECTORY_ENTRY_RESOURCE);
    const size_t sections = optional + u16(nt + 20);
    auto fileOffset = [&](DWORD rva) -> size_t {
        for (WORD i = 0; i < u16(nt + 6); ++i) {
            size_t h = sections + 40 * i;
            DWORD va = u32(h + 12), raw = u32(h + 16), pointer = u32(h + 20);
            if (rva >= va && rva < va + raw) return pointer + (rva - va);
        }
        return 0;
    };
    const size_t root = fileOffset(rsrcRva);
    if (!root) return false;
    // The first entry of a directory with the id, or of any id when 0.
    auto child = [&](size_t directory, WORD id) -> DWORD {
        size_t count = u16(directory + 12) + u16(directory + 14);
        for (size_t i = 0; i < count; ++i) {
            size_t e = directory + 16 + 8 * i;
            if (id == 0 || (u32(e) == id)) return u32(e + 4);
        }
        return 0;
    };
    DWORD type = child(root, 16);
    if (!(type & 0x80000000)) return false;
    DWORD name = child(root + (type & 0x7FFFFFFF), 0);
    if (!(name & 0x80000000)) return false;
    DWORD language = child(root + (name & 0x7FFFFFFF), 0);
    if (language & 0x80000000) return false;
    *entryAt = root + language;
    *dataAt = fileOffset(u32(*entryAt));
    return *dataAt != 0;
}

}  // namespace

// ---------------------------------------------------------------- Medium

Medium::Medium(const std::wstring& root) : root_(root), driveRoot_(IsDriveRoot(root)) {
    if (driveRoot_) {
        if (root_.size() == 2) root_ += L'\\';
        return;
    }
    while (root_.size() > 3 && root_.back() == L'\\') root_.pop_back();
    CreateFolders(root_);
}

Medium::~Medium() {
    if (!driveRoot_) {
        RemoveTree(root_);
        return;
    }
    for (const std::wstring& name : placed_) RemoveTree(Path(name.c_str()));
    // What the fixtures and the launcher leave beside themselves.
    for (const wchar_t* left : {L"Setup.exe.ran", L"UpgradeMOXI.log"})
        if (PathExists(Path(left))) RemoveTree(Path(left));
}

std::wstring Medium::Path(const wchar_t* relative) const {
    if (!root_.empty() && root_.back() == L'\\') return root_ + relative;
    return root_ + L"\\" + relative;
}

std::wstring Medium::UpgradeFolder() const { return Path(L"Upgrade"); }

void Medium::Placed(const wchar_t* topLevelName) {
    for (const std::wstring& name : placed_)
        if (name == topLevelName) return;
    placed_.push_back(topLevelName);
}

void Medium::EnsureUpgradeFolder() {
    Placed(L"Upgrade");
    CreateDirectoryW(UpgradeFolder().c_str(), NULL);
}

std::wstring Medium::AddLauncher() {
    Placed(L"UpgradeMOXI.exe");
    std::wstring path = Path(L"UpgradeMOXI.exe");
    CopyFileTo(LauncherExe(), path);
    return path;
}

std::wstring Medium::AddDeploymentRunner() {
    Placed(L"UpgradeDeploy.exe");
    std::wstring path = Path(L"UpgradeDeploy.exe");
    CopyFileTo(DeployExe(), path);
    return path;
}

void Medium::AddInstaller(const std::wstring& productVersion) {
    if (productVersion.size() > KORVELL_VERSION_PLACEHOLDER_CHARS)
        ADD_FAILURE() << "a ProductVersion of " << productVersion.size()
                      << " characters does not fit the installer fixture; it is cut to "
                      << KORVELL_VERSION_PLACEHOLDER_CHARS;
    std::string image = ReadFileBytes(FixturePath(L"installer.exe"));
    if (!PatchProductVersion(image, productVersion)) {
        ADD_FAILURE() << "installer.exe fixture: no single ProductVersion placeholder found";
        return;
    }
    Placed(L"Setup.exe");
    WriteFileBytes(Path(L"Setup.exe"), image);
}

void Medium::AddInstallerWithoutVersion() {
    Placed(L"Setup.exe");
    CopyFileTo(FixturePath(L"installer_noversion.exe"), Path(L"Setup.exe"));
}

void Medium::AddInstallerWithoutTranslation() {
    Placed(L"Setup.exe");
    CopyFileTo(FixturePath(L"installer_notranslation.exe"), Path(L"Setup.exe"));
}

void Medium::AddInstallerFirstTranslationEmpty() {
    Placed(L"Setup.exe");
    CopyFileTo(FixturePath(L"installer_firstempty.exe"), Path(L"Setup.exe"));
}

void Medium::AddInstallerWithBrokenVersion(VersionFault fault) {
    std::string image = ReadFileBytes(FixturePath(L"installer.exe"));
    size_t entry = 0, data = 0;
    if (!PatchProductVersion(image, L"1.0.13") || !FindVersionEntry(image, &entry, &data)) {
        ADD_FAILURE() << "installer.exe fixture: no version resource to break";
        return;
    }
    auto put32 = [&](size_t at, DWORD value) { *reinterpret_cast<DWORD*>(&image[at]) = value; };
    switch (fault) {
    case VersionFault::EntryOutsideImage: put32(entry, 0x7FFF0000); break;
    case VersionFault::EntryLongerThanImage: put32(entry + 4, 0x00FFFFF0); break;
    case VersionFault::ChildLongerThanParent: {
        // The first child of VS_VERSION_INFO (StringFileInfo) claims more
        // than the whole block.
        WORD rootLength = *reinterpret_cast<const WORD*>(&image[data]);
        size_t firstChild = data + 92;  // header, key "VS_VERSION_INFO" and the 52-byte fixed part
        *reinterpret_cast<WORD*>(&image[firstChild]) = static_cast<WORD>(rootLength + 0x1000);
        break;
    }
    }
    Placed(L"Setup.exe");
    WriteFileBytes(Path(L"Setup.exe"), image);
}

void Medium::AddSampleInstaller() {
    Placed(L"Setup.exe");
    CopyFileTo(FixturePath(L"sample_setup.exe"), Path(L"Setup.exe"));
}

void Medium::AddResponseFile() {
    Placed(L"Setup.iss");
    WriteFileBytes(Path(L"Setup.iss"), "[InstallShield Silent]\r\nVersion=v7.00\r\nFile=Response File\r\n");
}

void Medium::AddSettings(const std::wstring& productGuid) {
    bool ascii = true;
    for (wchar_t c : productGuid) ascii = ascii && c < 0x80;
    if (ascii) {
        AddSettingsText("[MOXI]\r\nPRODUCT_GUID=" + std::string(productGuid.begin(), productGuid.end()) + "\r\n");
        return;
    }
    // The profile reader takes a UTF-16 file by its byte order mark.
    std::wstring text = L"\xFEFF[MOXI]\r\nPRODUCT_GUID=" + productGuid + L"\r\n";
    std::string bytes;
    for (wchar_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    AddSettingsText(bytes);
}

void Medium::AddSettingsText(const std::string& iniBytes) {
    EnsureUpgradeFolder();
    WriteFileBytes(Path(L"Upgrade\\UpgradeMOXI.ini"), iniBytes);
}

void Medium::AddRecordingBatch() {
    EnsureUpgradeFolder();
    CopyFileTo(FixturePath(L"record_batch.bat"), Path(L"Upgrade\\UpgradeMOXI.bat"));
}

void Medium::AddRemovalLibrary(const wchar_t* fixtureName) {
    EnsureUpgradeFolder();
    CopyFileTo(FixturePath(fixtureName), Path(L"Upgrade\\Purgekit.dll"));
}

void Medium::AddSampleMedium() {
    AddLauncher();
    AddSampleInstaller();
    AddReferenceRemovalLibrary();
    Placed(L"Setup.iss");
    CopyFileTo(SampleFile(L"Setup.iss"), Path(L"Setup.iss"));
    for (const wchar_t* name : {L"UpgradeMOXI.ini", L"UpgradeMOXI.bat", L"ZRL-DeleteFile.txt",
                                L"none-Exception File.txt", L"3317-DeleteFile.txt", L"5802-DeleteFile.txt"})
        CopyFileTo(SampleFile(name), UpgradeFolder() + L"\\" + name);
    CopyFileTo(HelperExe(), UpgradeFolder() + L"\\UpgradeAide.exe");
}

void Medium::AddReferenceRemovalLibrary() {
    EnsureUpgradeFolder();
    CopyFileTo(ReferenceRemovalLibrary(), Path(L"Upgrade\\Purgekit.dll"));
}

void Medium::AddDeleteList(const wchar_t* name) { AddDeleteListText(name, "; delete list of the test medium\r\n"); }

void Medium::AddDeleteListText(const wchar_t* name, const std::string& bytes) {
    EnsureUpgradeFolder();
    WriteFileBytes(UpgradeFolder() + L"\\" + name, bytes);
}

std::wstring Medium::WaitForInstallerRecord(unsigned timeoutMs) const {
    if (!WaitForLine(Path(L"Setup.exe.ran"), timeoutMs)) return std::wstring();
    return InstallerRecords().front();
}

std::wstring Medium::WaitForBatchRecord(unsigned timeoutMs) const {
    if (!WaitForLine(Path(L"Upgrade\\UpgradeMOXI.bat.ran"), timeoutMs)) return std::wstring();
    return BatchRecords().front();
}

bool Medium::InstallerRan() const { return PathExists(Path(L"Setup.exe.ran")); }

bool Medium::BatchRan() const { return PathExists(Path(L"Upgrade\\UpgradeMOXI.bat.ran")); }

std::vector<std::wstring> Medium::InstallerRecords() const { return InstallerLines(Path(L"Setup.exe.ran")); }

std::vector<std::wstring> Medium::BatchRecords() const { return BatchLines(Path(L"Upgrade\\UpgradeMOXI.bat.ran")); }

std::vector<std::string> Medium::RemovalCalls() const { return Lines(ReadFileBytes(Path(L"Upgrade\\Purgekit.calls"))); }

// ---------------------------------------------------------------- ScopedDrive

namespace {

// Wine's own exports; both answer a buffer of the process heap.
typedef char*(CDECL* UnixNameOf)(const WCHAR*);
typedef WCHAR*(CDECL* DosNameOf)(const char*);

UnixNameOf UnixName() {
    return reinterpret_cast<UnixNameOf>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

DosNameOf DosName() {
    return reinterpret_cast<DosNameOf>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
}

std::string UnixPathOf(const std::wstring& windowsPath) {
    UnixNameOf toUnix = UnixName();
    if (!toUnix) return std::string();
    char* name = toUnix(windowsPath.c_str());
    if (!name) return std::string();
    std::string result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

std::string DosDevicesFolder() {
    std::string c = UnixPathOf(L"C:\\");
    const std::string tail = "/dosdevices/c:/";
    if (c.size() > tail.size() && c.compare(c.size() - tail.size(), tail.size(), tail) == 0)
        return c.substr(0, c.size() - 3);
    wchar_t prefix[1024];
    DWORD n = GetEnvironmentVariableW(L"WINEPREFIX", prefix, 1024);
    if (n == 0 || n >= 1024) return std::string();
    return Utf8(prefix) + "/dosdevices/";
}

const wchar_t kDrivesFolder[] = L"C:\\korvell-drives";

// Runs a Unix command from inside Wine and answers its exit status, or -1.
// Wine starts a Unix program through CreateProcess but gives no handle to
// wait on, so a small shell script reports the status in a file.
int RunUnix(const std::vector<std::string>& command) {
    DosNameOf toDos = DosName();
    if (!toDos) return -1;
    WCHAR* shell = toDos("/bin/sh");
    if (!shell) return -1;
    static LONG counter = 0;
    wchar_t name[64];
    wsprintfW(name, L"%s\\run-%lu-%ld", kDrivesFolder, GetCurrentProcessId(), InterlockedIncrement(&counter));
    const std::wstring script = std::wstring(name) + L".sh", status = std::wstring(name) + L".status";
    CreateFolders(kDrivesFolder);
    WriteFileBytes(script,
                   "done=\"$1\"; shift\n\"$@\" 2>/dev/null\necho $? > \"$done.tmp\" && mv \"$done.tmp\" \"$done\"\n");

    std::vector<std::string> args = {UnixPathOf(script), UnixPathOf(status)};
    args.insert(args.end(), command.begin(), command.end());
    std::wstring commandLine = L"sh";
    bool quotable = true;
    for (const std::string& arg : args) {
        quotable = quotable && !arg.empty() && arg.find('"') == std::string::npos && arg.back() != '\\';
        commandLine += L" \"" + Widen(arg, CP_UTF8) + L"\"";
    }
    int result = -1;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (quotable && CreateProcessW(shell, &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        for (DWORD started = GetTickCount(); GetTickCount() - started < 20000; Sleep(10)) {
            std::string text = ReadFileBytes(status);
            if (!text.empty()) {
                result = atoi(text.c_str());
                break;
            }
        }
    }
    HeapFree(GetProcessHeap(), 0, shell);
    RemoveTree(script);
    RemoveTree(status);
    return result;
}

}  // namespace

ScopedDrive::ScopedDrive() {
    std::string dosDevices = DosDevicesFolder();
    if (dosDevices.empty()) {
        ADD_FAILURE() << "ScopedDrive: the Wine prefix's dosdevices folder is unknown";
        return;
    }
    static LONG counter = 0;
    wchar_t name[64];
    wsprintfW(name, L"%s\\%lu-%ld", kDrivesFolder, GetCurrentProcessId(), InterlockedIncrement(&counter));
    folder_ = name;
    CreateFolders(folder_);
    std::string target = UnixPathOf(folder_);
    if (target.empty()) {
        ADD_FAILURE() << "ScopedDrive: no Unix name for " << Utf8(folder_);
        return;
    }

    // A marker proves that the letter leads to this very folder: another
    // process may take the same letter at the same time.
    const std::wstring marker = L".korvell-drive";
    const std::string token = Utf8(name);
    WriteFileBytes(folder_ + L"\\" + marker, token);
    DWORD used = GetLogicalDrives();
    for (wchar_t letter = L'M'; letter <= L'Y' && !letter_; ++letter) {
        if (used & (1u << (letter - L'A'))) continue;
        std::string link = dosDevices + static_cast<char>(letter - L'A' + 'a') + ":";
        // -T: an existing entry makes it fail instead of linking inside it.
        if (RunUnix({"/bin/ln", "-s", "-T", "--", target, link}) != 0) continue;
        std::wstring probe = std::wstring(1, letter) + L":\\" + marker;
        if (ReadFileBytes(probe) == token) {
            letter_ = letter;
            link_ = link;
        } else {
            RunUnix({"/bin/rm", "-f", "--", link});
        }
    }
    RemoveTree(folder_ + L"\\" + marker);
    if (!letter_) ADD_FAILURE() << "ScopedDrive: no drive letter from M: to Y: could be mapped";
}

bool ScopedDrive::SetReadOnly(bool readOnly) {
    if (!readOnly) {
        if (!mounted_.empty() && RunUnix({"/bin/umount", "--", mounted_}) != 0) return false;
        mounted_.clear();
        return true;
    }
    if (!mounted_.empty()) return true;
    const std::string target = UnixPathOf(folder_);
    if (target.empty() || RunUnix({"/bin/mount", "--bind", "--", target, target}) != 0) return false;
    mounted_ = target;
    if (RunUnix({"/bin/mount", "-o", "remount,bind,ro", "--", target}) == 0) return true;
    SetReadOnly(false);
    return false;
}

ScopedDrive::~ScopedDrive() {
    if (!SetReadOnly(false)) ADD_FAILURE() << "ScopedDrive: the read-only mount " << mounted_ << " stays";
    if (letter_ && RunUnix({"/bin/rm", "-f", "--", link_}) != 0)
        ADD_FAILURE() << "ScopedDrive: the link " << link_ << " could not be removed";
    if (!folder_.empty()) {
        RemoveTree(folder_);
        RemoveDirectoryW(kDrivesFolder);  // only when no other drive is left
    }
}

std::wstring ScopedDrive::root() const {
    if (!letter_) return std::wstring();
    return std::wstring(1, letter_) + L":\\";
}

// ---------------------------------------------------------------- ScopedUnixLink

ScopedUnixLink::ScopedUnixLink(const std::wstring& link, const std::wstring& target, bool relative) {
    // The link's folder exists; the link itself not yet, so its Unix name
    // is the folder's and the last part.
    size_t cut = link.rfind(L'\\');
    std::string folder = cut == std::wstring::npos ? std::string() : UnixPathOf(link.substr(0, cut));
    std::string unixTarget = relative ? Utf8(target) : UnixPathOf(target);
    if (folder.empty() || unixTarget.empty()) {
        ADD_FAILURE() << "ScopedUnixLink: no Unix name for " << Utf8(link) << " or " << Utf8(target);
        return;
    }
    if (folder.back() != '/') folder += '/';
    std::string unixLink = folder + Utf8(link.substr(cut + 1));
    if (RunUnix({"/bin/ln", "-s", "-T", "--", unixTarget, unixLink}) != 0) {
        ADD_FAILURE() << "ScopedUnixLink: /bin/ln -s " << unixTarget << " " << unixLink << " failed";
        return;
    }
    unixLink_ = unixLink;
}

ScopedUnixLink::~ScopedUnixLink() {
    if (!unixLink_.empty() && RunUnix({"/bin/rm", "-f", "--", unixLink_}) != 0)
        ADD_FAILURE() << "ScopedUnixLink: the link " << unixLink_ << " could not be removed";
    RemoveDirectoryW(kDrivesFolder);  // RunUnix's scripts are gone; only when nothing else is left
}

bool ScopedUnixLink::Present() const { return !unixLink_.empty() && RunUnix({"/bin/test", "-L", unixLink_}) == 0; }

}  // namespace bench
