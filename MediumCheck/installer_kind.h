// The kind of installer a Setup.exe is, told from marks in its bytes: one
// sequential read of at most kInstallerScanLimit bytes, never mapped, run
// or loaded. The same read gives the program's machine and whether it
// carries a signature, so that the checker reads Setup.exe once for all
// three.
#pragma once

#include <stddef.h>

enum class InstallerKind {
    kUnknown,
    kNsis,           // NSIS: the first header (0xDEADBEEF "NullsoftInst") after the program
    kInnoSetup,      // Inno Setup: its loader's offset table ("rDlPtS") or its setup data
    kInstallShield,  // InstallShield: the signature of its appended files ("InstallShield\0", "ISSetupStream\0")
    kWixBurn,        // a WiX Burn bundle: a section named ".wixburn"
    kMsiWrapper,     // a Windows Installer package (a compound file) carried inside a program
};

// Bytes read at most: the marks of every kind lie in the program itself or
// directly after it, and a product's installer may be hundreds of MiB.
const size_t kInstallerScanLimit = 16u << 20;

struct InstallerFacts {
    bool read = false;      // the file opened and could be read (also when empty)
    bool empty = false;     // it holds no byte
    bool portable = false;  // a PE image whose headers lie in the first bytes read
    // No program but a compound file from its first byte on; a Windows
    // Installer package (an .msi) when its root entry's class says so.
    bool compoundFile = false;
    bool msiPackage = false;
    unsigned short machine = 0;
    bool signedImage = false;  // its certificate table is not empty
    InstallerKind kind = InstallerKind::kUnknown;
};

// Fed the file's bytes in order, in pieces of any size; the result does not
// depend on how they were cut.
class InstallerScanner {
public:
    InstallerScanner();
    void Feed(const unsigned char* bytes, size_t count);
    InstallerFacts Facts() const;

private:
    static const size_t kHeadBytes = 65536;  // where the headers and section table must lie
    static const size_t kCarry = 32;         // longer than the longest mark
    void Scan(const unsigned char* bytes, size_t count);
    void ReadHeaders(InstallerFacts* facts, bool* burn) const;
    void ReadCompoundFile(InstallerFacts* facts) const;

    unsigned char head_[kHeadBytes];
    size_t headCount_ = 0;
    unsigned char carry_[kCarry];
    size_t carryCount_ = 0;
    bool nsis_ = false, inno_ = false, installShield_ = false, compound_ = false;
};

// Reads `path` once, from its start, at most kInstallerScanLimit bytes.
InstallerFacts ReadInstallerFacts(const wchar_t* path);

// "an NSIS installer", ... for the report.
const wchar_t* InstallerKindName(InstallerKind kind);
