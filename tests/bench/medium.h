// Upgrade media for whole-program tests: a folder inside the Wine machine
// laid out as the launcher and the helper expect it, built from fixtures.
#pragma once

#include <string>

namespace bench {

class Medium {
public:
    // Creates an empty medium folder at `root` (removed again when the
    // object goes, unless it is a drive root, whose contents are removed).
    explicit Medium(const std::wstring& root);
    ~Medium();
    Medium(const Medium&) = delete;
    Medium& operator=(const Medium&) = delete;

    const std::wstring& root() const { return root_; }       // the setup folder
    std::wstring Path(const wchar_t* relative) const;        // root + "\" + relative
    std::wstring UpgradeFolder() const;                      // root + "\Upgrade"

    // The launcher (UpgradeMOXI.exe) copied into the medium; answers its path.
    std::wstring AddLauncher();
    // Setup.exe: the recording installer whose ProductVersion is `version`
    // (any text up to 120 characters, written into the copy's version block).
    void AddInstaller(const std::wstring& productVersion);
    // Setup.exe variants: no version resource at all; no translation table;
    // first translation without ProductVersion while a later one has it.
    void AddInstallerWithoutVersion();
    void AddInstallerWithoutTranslation();
    void AddInstallerFirstTranslationEmpty();
    void AddResponseFile();                                  // Setup.iss
    // Upgrade\UpgradeMOXI.ini with [MOXI] PRODUCT_GUID=<guid>; raw text when
    // the test needs an odd file.
    void AddSettings(const std::wstring& productGuid);
    void AddSettingsText(const std::string& iniBytes);
    void AddRecordingBatch();                                // Upgrade\UpgradeMOXI.bat
    void AddRemovalLibrary(const wchar_t* fixtureName);      // Upgrade\Purgekit.dll
    void AddDeleteList(const wchar_t* name);                 // Upgrade\<name>, a small text file

    // What the recording installer and batch file wrote when they ran
    // (their command-line text after the program name), waiting for them
    // up to the timeout; empty after the time ran out.
    std::wstring WaitForInstallerRecord(unsigned timeoutMs = 30000) const;
    std::wstring WaitForBatchRecord(unsigned timeoutMs = 30000) const;
    bool InstallerRan() const;   // right now, without waiting
    bool BatchRan() const;

private:
    std::wstring root_;
    bool driveRoot_;
};

}  // namespace bench
