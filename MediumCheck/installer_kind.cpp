#include "installer_kind.h"

#include "scoped_handles.h"

#include <memory>
#include <string.h>
#include <windows.h>

namespace {

struct Mark {
    const unsigned char* bytes;
    size_t count;
};

const unsigned char kNsisHeader[] = {0xEF, 0xBE, 0xAD, 0xDE, 'N', 'u', 'l', 'l',
                                     's',  'o',  'f',  't',  'I', 'n', 's', 't'};
const unsigned char kInnoOffsetTable[] = {'r', 'D', 'l', 'P', 't', 'S'};
const unsigned char kInnoSetupData[] = "Inno Setup Setup Data (";
// The signature that opens the files InstallShield appends to its Setup.exe,
// terminator included: the older one and that of the setup stream.
const unsigned char kInstallShield[] = "InstallShield";
const unsigned char kInstallShieldStream[] = "ISSetupStream";
const unsigned char kCompoundFile[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

bool Contains(const unsigned char* bytes, size_t count, const unsigned char* mark, size_t length) {
    if (count < length) return false;
    const unsigned char* end = bytes + count - length + 1;
    for (const unsigned char* p = bytes; p < end;) {
        const void* found = memchr(p, mark[0], static_cast<size_t>(end - p));
        if (!found) return false;
        p = static_cast<const unsigned char*>(found);
        if (memcmp(p, mark, length) == 0) return true;
        ++p;
    }
    return false;
}

unsigned int Little(const unsigned char* p, size_t bytes) {
    unsigned int value = 0;
    for (size_t i = bytes; i > 0; --i) value = (value << 8) | p[i - 1];
    return value;
}

}  // namespace

InstallerScanner::InstallerScanner() = default;

void InstallerScanner::Feed(const unsigned char* bytes, size_t count) {
    if (headCount_ < kHeadBytes) {
        size_t take = count < kHeadBytes - headCount_ ? count : kHeadBytes - headCount_;
        memcpy(head_ + headCount_, bytes, take);
        headCount_ += take;
    }
    // A mark that straddles two pieces: the end of the last one and the
    // start of this one, searched together.
    unsigned char seam[2 * kCarry];
    size_t front = count < kCarry ? count : kCarry;
    memcpy(seam, carry_, carryCount_);
    memcpy(seam + carryCount_, bytes, front);
    Scan(seam, carryCount_ + front);
    Scan(bytes, count);
    // Keep the last kCarry bytes seen, whichever pieces they came from.
    if (count >= kCarry) {
        memcpy(carry_, bytes + count - kCarry, kCarry);
        carryCount_ = kCarry;
    } else {
        size_t keep = carryCount_ + count > kCarry ? kCarry - count : carryCount_;
        memmove(carry_, carry_ + carryCount_ - keep, keep);
        memcpy(carry_ + keep, bytes, count);
        carryCount_ = keep + count;
    }
}

void InstallerScanner::Scan(const unsigned char* bytes, size_t count) {
    nsis_ = nsis_ || Contains(bytes, count, kNsisHeader, sizeof(kNsisHeader));
    inno_ = inno_ || Contains(bytes, count, kInnoOffsetTable, sizeof(kInnoOffsetTable)) ||
            Contains(bytes, count, kInnoSetupData, sizeof(kInnoSetupData) - 1);
    installShield_ = installShield_ || Contains(bytes, count, kInstallShield, sizeof(kInstallShield)) ||
                     Contains(bytes, count, kInstallShieldStream, sizeof(kInstallShieldStream));
    compound_ = compound_ || Contains(bytes, count, kCompoundFile, sizeof(kCompoundFile));
}

// The headers as far as the first kHeadBytes hold them: the machine, the
// certificate table's size and the section names.
void InstallerScanner::ReadHeaders(InstallerFacts* facts, bool* burn) const {
    const unsigned char* h = head_;
    const size_t n = headCount_;
    if (n < 0x40 || h[0] != 'M' || h[1] != 'Z') return;
    const size_t nt = Little(h + 0x3C, 4);
    if (nt > n || n - nt < 24 || memcmp(h + nt, "PE\0\0", 4) != 0) return;
    const size_t sections = Little(h + nt + 6, 2);
    const size_t optionalSize = Little(h + nt + 20, 2);
    const size_t optional = nt + 24;
    if (n - optional < 2) return;
    const unsigned int magic = Little(h + optional, 2);
    size_t countAt = 0, directories = 0;
    if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        countAt = optional + 92;
        directories = optional + 96;
    } else if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        countAt = optional + 108;
        directories = optional + 112;
    } else {
        return;
    }
    if (countAt + 4 > optional + optionalSize || countAt + 4 > n) return;
    facts->portable = true;
    facts->machine = static_cast<unsigned short>(Little(h + nt + 4, 2));
    const size_t security = directories + 8 * IMAGE_DIRECTORY_ENTRY_SECURITY;
    if (Little(h + countAt, 4) > IMAGE_DIRECTORY_ENTRY_SECURITY && security + 8 <= optional + optionalSize &&
        security + 8 <= n)
        facts->signedImage = Little(h + security + 4, 4) != 0;
    const size_t table = optional + optionalSize;
    for (size_t i = 0; i < sections && i < 96; ++i) {
        const size_t at = table + 40 * i;
        if (at > n || n - at < 40) break;
        *burn = *burn || memcmp(h + at, ".wixburn", 8) == 0;
    }
}

// A compound file at the start: its header's sector size and first
// directory sector, and there the root entry's class, where the head holds
// it. The class of a Windows Installer package is
// {000C1084-0000-0000-C000-000000000046}.
void InstallerScanner::ReadCompoundFile(InstallerFacts* facts) const {
    if (headCount_ < 512 || memcmp(head_, kCompoundFile, sizeof(kCompoundFile)) != 0) return;
    facts->compoundFile = true;
    const unsigned int shift = Little(head_ + 0x1E, 2);
    const size_t directory = Little(head_ + 0x30, 4);
    if (shift != 9 && shift != 12) return;
    if (directory >= (headCount_ >> shift)) return;
    const size_t root = (directory + 1) << shift;
    static const unsigned char kMsiClass[16] = {0x84, 0x10, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    if (root + 0x50 + 16 <= headCount_) facts->msiPackage = memcmp(head_ + root + 0x50, kMsiClass, 16) == 0;
}

InstallerFacts InstallerScanner::Facts() const {
    InstallerFacts facts;
    facts.read = headCount_ > 0;
    facts.empty = headCount_ == 0;
    bool burn = false;
    ReadHeaders(&facts, &burn);
    if (!facts.portable) ReadCompoundFile(&facts);
    if (burn)
        facts.kind = InstallerKind::kWixBurn;
    else if (nsis_)
        facts.kind = InstallerKind::kNsis;
    else if (inno_)
        facts.kind = InstallerKind::kInnoSetup;
    else if (installShield_)
        facts.kind = InstallerKind::kInstallShield;
    else if (compound_)
        facts.kind = InstallerKind::kMsiWrapper;
    if (!facts.portable) facts.kind = InstallerKind::kUnknown;
    return facts;
}

InstallerFacts ReadInstallerFacts(const wchar_t* path) {
    FileHandle file(
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, NULL));
    if (!file.valid()) return InstallerFacts();
    // 64 KiB of head and a piece of as much: off the stack.
    std::unique_ptr<InstallerScanner> scanner(new InstallerScanner);
    std::unique_ptr<unsigned char[]> piece(new unsigned char[65536]);
    size_t total = 0;
    DWORD got = 0;
    bool failed = false;
    while (total < kInstallerScanLimit) {
        if (!ReadFile(file.get(), piece.get(), 65536, &got, NULL)) {
            failed = true;
            break;
        }
        if (got == 0) break;
        size_t take = got < kInstallerScanLimit - total ? got : kInstallerScanLimit - total;
        scanner->Feed(piece.get(), take);
        total += take;
    }
    InstallerFacts facts = scanner->Facts();
    facts.read = !failed;
    facts.empty = !failed && total == 0;
    return facts;
}

const wchar_t* InstallerKindName(InstallerKind kind) {
    switch (kind) {
    case InstallerKind::kNsis: return L"an NSIS installer";
    case InstallerKind::kInnoSetup: return L"an Inno Setup installer";
    case InstallerKind::kInstallShield: return L"an InstallShield installer";
    case InstallerKind::kWixBurn: return L"a WiX Burn bundle";
    case InstallerKind::kMsiWrapper: return L"a program carrying a Windows Installer package (an MSI wrapper)";
    default: return L"an installer of a kind the checker does not know";
    }
}
