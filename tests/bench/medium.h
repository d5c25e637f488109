// Upgrade media for whole-program tests: a folder inside the Wine machine
// laid out as the launcher and the helper expect it, built from fixtures.
//
// Records left by the fixtures (see tests/fixtures):
//   <root>\Setup.exe.ran           installer fixtures: one UTF-8 line (CR LF)
//                                  per start, the whole GetCommandLineW text
//   <root>\Upgrade\UpgradeMOXI.bat.ran
//                                  recording batch file: one line (CR LF) per
//                                  start, its %* text, in the console code page
//   <root>\Upgrade\Purgekit.calls  purgekit_record / purgekit_onlyfilses: lines
//                                  "load", "RemoveFilses|<folder>|<list>",
//                                  "RemoveFilseSP|<folder>|<list>", "free"
//                                  (FreeLibrary) or "exit" (process ended with
//                                  the library loaded); bytes as received, CR LF
#pragma once

#include <string>
#include <vector>

namespace bench {

class Medium {
public:
    // Creates an empty medium folder at `root` (removed again when the
    // object goes, unless it is a drive root, whose contents are removed).
    // A drive root is "X:" or "X:\"; root() is then "X:\". For a drive root
    // only what the medium put there is removed, with the fixtures' records
    // and the launcher's log (UpgradeMOXI.log). Any other root loses a
    // trailing backslash; missing parent folders are created.
    explicit Medium(const std::wstring& root);
    ~Medium();
    Medium(const Medium&) = delete;
    Medium& operator=(const Medium&) = delete;

    const std::wstring& root() const { return root_; }  // the setup folder
    // root + "\" + relative (no doubled backslash after a drive root "X:\").
    std::wstring Path(const wchar_t* relative) const;
    std::wstring UpgradeFolder() const;  // root + "\Upgrade"

    // The launcher (UpgradeMOXI.exe) copied into the medium; answers its path.
    std::wstring AddLauncher();
    // The deployment runner (UpgradeDeploy.exe) beside it; answers its path.
    std::wstring AddDeploymentRunner();
    // Setup.exe: the recording installer whose ProductVersion is `version`
    // (any text up to 120 characters, written into the copy's version block).
    void AddInstaller(const std::wstring& productVersion);
    // Setup.exe variants: no version resource at all; no translation table;
    // first translation without ProductVersion while a later one has it.
    void AddInstallerWithoutVersion();
    void AddInstallerWithoutTranslation();
    void AddInstallerFirstTranslationEmpty();
    // The recording installer of version 1.0.13 with a version resource that
    // lies: its resource entry points outside the image, or claims more
    // bytes than the image holds, or a node of the version block claims to
    // be longer than its parent.
    enum class VersionFault { EntryOutsideImage, EntryLongerThanImage, ChildLongerThanParent };
    void AddInstallerWithBrokenVersion(VersionFault fault);
    // The sample installer (sample_setup.exe) as Setup.exe.
    void AddSampleInstaller();
    void AddResponseFile();  // Setup.iss
    // Upgrade\UpgradeMOXI.ini with [MOXI] PRODUCT_GUID=<guid>; raw text when
    // the test needs an odd file. The GUID is written in the ANSI code page
    // when it is plain ASCII, otherwise as UTF-16 with a byte order mark.
    void AddSettings(const std::wstring& productGuid);
    void AddSettingsText(const std::string& iniBytes);
    void AddRecordingBatch();                            // Upgrade\UpgradeMOXI.bat
    void AddRemovalLibrary(const wchar_t* fixtureName);  // Upgrade\Purgekit.dll
    void AddReferenceRemovalLibrary();
    // The whole sample medium: the launcher, the sample installer as
    // Setup.exe, the sample's Setup.iss, settings, batch file and delete
    // lists, the helper in the upgrade folder, the reference library.
    void AddSampleMedium();                   // the same, the one built in Purgekit/
    void AddDeleteList(const wchar_t* name);  // Upgrade\<name>, a small text file
    void AddDeleteListText(const wchar_t* name, const std::string& bytes);

    // What the recording installer and batch file wrote when they ran
    // (their command-line text after the program name), waiting for them
    // up to the timeout; empty after the time ran out.
    //
    // Installer: the first start's command line without the program name
    // (cut as the CRT does: a quoted name up to its closing quote, else up
    // to the first blank) and without the one space the shell puts before
    // the parameters; the rest exactly. So a shell start with no parameters
    // gives "", one with the parameter text " /S" gives " /S", and a start
    // as `"...\Setup.exe" /s` gives "/s".
    // Batch: the first start's %* text exactly, e.g. "\"C:\m\" {GUID} /S";
    // "" when it had no parameters.
    // Since "" is also a valid record, tell a start from a timeout with
    // InstallerRan() / BatchRan() after the wait.
    std::wstring WaitForInstallerRecord(unsigned timeoutMs = 30000) const;
    std::wstring WaitForBatchRecord(unsigned timeoutMs = 30000) const;
    bool InstallerRan() const;  // right now, without waiting
    bool BatchRan() const;

    // Every start recorded so far, in order, each cut as above (no waiting).
    std::vector<std::wstring> InstallerRecords() const;
    std::vector<std::wstring> BatchRecords() const;
    // The lines of Upgrade\Purgekit.calls so far, without line ends.
    std::vector<std::string> RemovalCalls() const;

private:
    void Placed(const wchar_t* topLevelName);
    void EnsureUpgradeFolder();

    std::wstring root_;
    bool driveRoot_;
    std::vector<std::wstring> placed_;  // top-level names, for a drive root
};

// A spare drive letter of the Wine machine (M: to Y:, the first one free)
// mapped to a fresh, empty folder for the test, and unmapped again when the
// object goes; the folder is removed with everything in it.
//
// The mapping is the symlink "<prefix>/dosdevices/<letter>:" to the folder's
// Unix path, made and removed by /bin/ln and /bin/rm run from inside Wine
// (CreateProcess starts Unix programs, but gives no handle to wait on: a
// /bin/sh script leaves the exit status in a file beside it). The dosdevices
// folder is found from the Unix name of C:\ (wine_get_unix_file_name gives
// "<prefix>/dosdevices/c:/"), else from the WINEPREFIX environment variable.
// The backing folder lies on C: under "C:\korvell-drives".
class ScopedDrive {
public:
    ScopedDrive();  // on failure mapped() is false and a test failure is added
    ~ScopedDrive();
    ScopedDrive(const ScopedDrive&) = delete;
    ScopedDrive& operator=(const ScopedDrive&) = delete;

    bool mapped() const { return letter_ != 0; }
    wchar_t letter() const { return letter_; }              // e.g. L'M'; 0 when not mapped
    std::wstring root() const;                              // e.g. L"M:\\"; empty when not mapped
    const std::wstring& folder() const { return folder_; }  // the backing folder on C:

    // Makes the drive read-only as a disc is, or writable again: the backing
    // folder bind-mounted onto itself read-only (/bin/mount, which needs the
    // privilege to mount; false when it cannot), unmounted again. The drive
    // is made writable again when the object goes.
    bool SetReadOnly(bool readOnly);

private:
    wchar_t letter_ = 0;
    std::wstring folder_;
    std::string link_;     // Unix path of the dosdevices entry
    std::string mounted_;  // Unix path of the read-only mount; empty when none
};

// A Unix symbolic link at `link` (a Windows path whose folder exists),
// made by /bin/ln run from inside Wine as ScopedDrive does, and removed
// again by /bin/rm when the object goes: the bench's RemoveTree would
// delete through it. `target` is a Windows path, turned into its Unix path;
// with `relative` it is written into the link as it stands instead (e.g.
// "../elsewhere/x.dll"). Wine shows such a link to a file as that file.
class ScopedUnixLink {
public:
    // On failure made() is false and a test failure is added.
    ScopedUnixLink(const std::wstring& link, const std::wstring& target, bool relative = false);
    ~ScopedUnixLink();
    ScopedUnixLink(const ScopedUnixLink&) = delete;
    ScopedUnixLink& operator=(const ScopedUnixLink&) = delete;

    bool made() const { return !unixLink_.empty(); }
    // Whether the link itself is still there (asked of the Unix side).
    bool Present() const;

private:
    std::string unixLink_;
};

}  // namespace bench
