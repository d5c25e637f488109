// The medium's place, its files and its names, read with the launcher's and
// the helper's own routines and composers.
#include "medium_check.h"

#include "bounded_text.h"
#include "helper.h"
#include "launcher.h"
#include "machine_probes.h"
#include "batch_check.h"
#include "installer_kind.h"
#include "launcher_internal.h"
#include "pe_file.h"

#include <string.h>
#include <windows.h>

const unsigned int kLanguageCodePages[5] = {1252, 932, 936, 949, 950};

void Report::Add(Finding::Severity severity, const char* check, const std::wstring& text) {
    findings_.push_back(Finding{severity, check, text});
}

const Waiver kWaivableChecks[4] = {
    {"unsigned", L"a test build, whose programs are not signed yet"},
    {"settings-guid-form", L"a product whose uninstall key names its GUID in another form (InstallShield_<that form>)"},
    {"delete-list-names", L"a removal library of your own that takes names the reference library refuses"},
    {"delete-list-refused", L"a removal library of your own that reads lists the reference library refuses"},
};

void Report::SilentError(const char* check, const std::wstring& text) {
    if (options_ && options_->interactiveOnly)
        Add(Finding::kNote, check, text + L" (a note: --interactive-only, the medium is never run with /S)");
    else
        Add(Finding::kError, check, text);
}

void Report::Waivable(Finding::Severity severity, const char* check, const std::wstring& text) {
    bool waived = false;
    if (options_)
        for (const std::string& name : options_->waived) waived = waived || name == check;
    if (waived)
        Add(Finding::kNote, check, text + L" (a note: --waive " + std::wstring(check, check + strlen(check)) + L")");
    else
        Add(severity, check, text);
}

bool Report::Failed() const {
    for (const Finding& f : findings_)
        if (f.severity == Finding::kError) return true;
    return false;
}

namespace {

const wchar_t* CodePageName(unsigned int codePage) {
    switch (codePage) {
    case 1252: return L"1252 (English)";
    case 932: return L"932 (Japanese)";
    case 936: return L"936 (Simplified Chinese)";
    case 949: return L"949 (Korean)";
    default: return L"950 (Traditional Chinese)";
    }
}

std::wstring InMedium(const wchar_t* name, bool inUpgrade) {
    return inUpgrade ? std::wstring(kUpgradeFolderName) + L"\\" + name : std::wstring(name);
}

// ---------------------------------------------------------------- the paths the programs compose

// One path a program composes from the setup folder, into a buffer of
// kPathCapacity characters (or bytes, for a narrow one).
struct PathUse {
    const wchar_t* what;  // as the report names it
    // What a user sees when it does not fit: `who` shows the code(s), or
    // `who` alone when there is none.
    const wchar_t* who;
    ErrorCode codes[2];
    // Composes the path for `folder`; false when it does not fit. `units`
    // receives its length in the units of its buffer.
    bool (*compose)(const wchar_t* folder, size_t* units);
    bool narrow = false;  // composed in this PC's code page: only where it can hold the folder
};

size_t Units(const wchar_t* text) { return TextLength(text); }

template <const wchar_t* name, bool inUpgrade>
bool Medium(const wchar_t* folder, size_t* units) {
    wchar_t path[kPathCapacity];
    if (!ComposeMediumPath(path, folder, name, inUpgrade)) return false;
    *units = Units(path);
    return true;
}

bool LibrarySource(const wchar_t* folder, size_t* units) {
    wchar_t path[kPathCapacity];
    if (!ComposeExtendedUpgradePath(path, folder, kRemovalLibraryName)) return false;
    *units = Units(path);
    return true;
}

// The helper's narrow path of a delete list, in this PC's code page.
template <const wchar_t* list>
bool DeleteList(const wchar_t* folder, size_t* units) {
    wchar_t wide[kPathCapacity] = {};
    char narrow[kPathCapacity] = {};
    if (!ComposeMediumPath(wide, folder, list, true) || !NarrowExact(narrow, wide)) return false;
    size_t n = 0;
    while (narrow[n]) ++n;
    *units = n;
    return true;
}

bool RegisteredCommand(const wchar_t* folder, size_t* units) {
    wchar_t installer[kPathCapacity], command[kPathCapacity];
    if (!ComposeMediumPath(installer, folder, kSetupExeName, false) || !FormatW(command, L"\"%s\" /s", installer))
        return false;
    *units = Units(command);
    return true;
}

const PathUse kPathUses[] = {
    {L"the launcher's own path", L"the launcher shows ", {kErrOwnPathUnavailable}, Medium<kLauncherExeName, false>},
    {L"Setup.iss", L"silent runs show message 132", {}, Medium<kResponseFileName, false>},
    {L"Upgrade\\UpgradeMOXI.ini", L"the launcher shows ", {kErrProductGuidMissing}, Medium<kSettingsFileName, true>},
    {L"Setup.exe", L"the launcher shows ", {kErrSetupExeMissing, kErrInstallerMissing}, Medium<kSetupExeName, false>},
    {L"the library's source when it is staged", L"the launcher shows ", {kErrStageLibraryMissing}, LibrarySource},
    {L"Upgrade\\UpgradeMOXI.bat", L"the launcher shows ", {kErrBatchMissing}, Medium<kBatchFileName, true>},
    {L"the helper's Upgrade\\ZRL-DeleteFile.txt",
     L"the helper shows ",
     {kErrDeleteListMissing},
     DeleteList<kToolcaseList>,
     true},
    {L"the helper's Upgrade\\none-Exception File.txt",
     L"the helper shows ",
     {kErrDeleteListMissing},
     DeleteList<kCommonList>,
     true},
    {L"the helper's Upgrade\\3317-DeleteFile.txt",
     L"the helper shows ",
     {kErrDeleteListMissing},
     DeleteList<kFamilyBList>,
     true},
    {L"the helper's Upgrade\\5802-DeleteFile.txt",
     L"the helper shows ",
     {kErrDeleteListMissing},
     DeleteList<kFamilyAList>,
     true},
    {L"the helper's Upgrade\\Purgekit.dll",
     L"the helper shows ",
     {kErrRemovalLibraryMissing},
     Medium<kRemovalLibraryName, true>},
    {L"the registered command",
     L"the helper shows ",
     {kErrRegisterSetupMissing, kErrRunOnceNotWritten},
     RegisteredCommand},
};

std::wstring FailureText(const PathUse& use) {
    std::wstring text = use.who;
    if (use.codes[0]) text += CodeText(use.codes[0]);
    if (use.codes[1]) text += L" or " + CodeText(use.codes[1]);
    return text;
}

// ---------------------------------------------------------------- signatures and machines

bool IsSigned(const PeFile& file) { return file.Directory(IMAGE_DIRECTORY_ENTRY_SECURITY).Size != 0; }

// `remedy`: who signs it.
void WarnWhenUnsigned(const std::wstring& path, const wchar_t* name, const wchar_t* remedy, Report& report) {
    PeFile file(path.c_str());
    if (file.valid() && !IsSigned(file))
        report.Waivable(Finding::kWarning, "unsigned",
                        std::wstring(name) +
                            L": not signed; an elevated unsigned program shows an \"unknown "
                            L"publisher\" prompt (" +
                            remedy + L")");
}

const wchar_t kSignedRelease[] = L"take it from a signed release, see docs/release.md";

std::wstring Path(const MediumFacts& facts, const wchar_t* name, bool inUpgrade) {
    wchar_t path[kPathCapacity];
    return ComposeMediumPath(path, facts.folder.c_str(), name, inUpgrade) ? path : L"";
}

}  // namespace

// ---------------------------------------------------------------- the medium's place

void CheckLocation(MediumFacts& facts, Report& report) {
    const wchar_t* folder = facts.folder.c_str();
    if (!IsUsableSetupFolder(folder)) {
        report.Error("location-percent",
                     L"the medium's folder holds \"%\", which the shell expands: the "
                     L"launcher shows " +
                         CodeText(kErrOwnPathUnavailable) + L", the helper " + CodeText(kErrSetupFolderMissing));
    }
    // The folder in this PC's code page, and in the five languages'. A
    // folder too long for the conversion is too long for every path anyway.
    static char narrow[kMaxConvertedLength + 1];
    const bool convertible = facts.folder.size() < kMaxConvertedLength;
    const bool narrowable = !convertible || NarrowExact(narrow, folder);
    const size_t bytes = convertible && narrowable ? strlen(narrow) : facts.folder.size();
    // One finding: this PC's code page, naming the five languages' that
    // cannot hold it either; else a warning for those.
    std::wstring others;
    for (unsigned int codePage : kLanguageCodePages)
        if (convertible && !NarrowExactIn(codePage, narrow, folder))
            others += std::wstring(L" ") + CodePageName(codePage);
    if (!narrowable)
        report.Error("location-codepage",
                     L"the medium's folder cannot be written in this PC's code page: the helper shows " +
                         CodeText(kErrDeleteListMissing) +
                         (others.empty() ? std::wstring() : L"; nor in these:" + others));
    else if (!others.empty())
        report.Error("location-codepage",
                     L"where it lies now, PCs of these code pages cannot hold the medium's folder, and run from "
                     L"here the helper shows " +
                         CodeText(kErrDeleteListMissing) + L" on them:" + others +
                         L". Keep the medium in a folder whose path is ASCII");

    // How long the medium's folder may be: the longest composition from a
    // folder of one character decides.
    size_t limit = kPathCapacity;
    const wchar_t* binding = L"";
    for (const PathUse& use : kPathUses) {
        size_t units = 0;
        if (use.compose(L"X", &units) && kPathCapacity - units < limit) {
            limit = kPathCapacity - units;
            binding = use.what;
        }
    }
    // Where it lies now: one finding for every path that does not fit, the
    // first the programs meet named with what the user sees.
    const PathUse* first = nullptr;
    size_t failing = 0;
    for (const PathUse& use : kPathUses) {
        size_t units = 0;
        if (use.narrow && !narrowable) continue;  // the code page's finding
        if (!use.compose(folder, &units)) {
            if (!first) first = &use;
            ++failing;
        }
    }
    std::wstring measured = L"the medium's folder itself (" + facts.folder + L") is " +
                            std::to_wstring(facts.folder.size()) + L" characters long";
    if (bytes != facts.folder.size()) measured += L" (" + std::to_wstring(bytes) + L" bytes in this PC's code page)";
    const std::wstring allowed = L"it may be at most " + std::to_wstring(limit) +
                                 L" characters, a double-byte character counting twice (" + binding + L" decides)";
    if (first)
        report.Error(
            "location-length",
            measured + L"; " + allowed + L". Here " + first->what + L" does not fit " +
                std::to_wstring(kPathCapacity - 1) + L" characters: " + FailureText(*first) +
                (failing > 1 ? L" (and " + std::to_wstring(failing - 1) + L" more of its paths do not fit)" : L""));
    else
        report.Ok("location-length", measured + L"; " + allowed);
}

// ---------------------------------------------------------------- the launcher's files

namespace {

// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} in hexadecimal digits of either case.
bool IsRegistryGuidForm(const std::wstring& guid) {
    if (guid.size() != 38 || guid.front() != L'{' || guid.back() != L'}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const wchar_t c = guid[i];
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        const bool hex = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
        if (dash ? c != L'-' : !hex) return false;
    }
    return true;
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
    const size_t n = TextLength(prefix);
    return text.size() >= n && CompareNoCaseAscii(text.c_str(), n, prefix, n) == 0;
}

// The settings file's GUID, as the launcher reads it and as the uninstall
// record names it.
void CheckGuid(MediumFacts& facts, Report& report) {
    const std::wstring settings = Path(facts, kSettingsFileName, true);
    if (settings.empty()) return;  // the location's finding
    wchar_t guid[kGuidCapacity] = {};
    const Result read = GetProductGUID(facts.folder.c_str(), guid);
    if (!read.ok()) {
        report.Error("settings-guid", InMedium(kSettingsFileName, true) +
                                          L": no usable PRODUCT_GUID in [MOXI] (missing, empty, or holding a "
                                          L"character no product code has): the launcher shows " +
                                          CodeText(read.code));
        return;
    }
    facts.productGuid = guid;
    wchar_t whole[1024] = {};
    GetPrivateProfileStringW(L"MOXI", L"PRODUCT_GUID", L"", whole, 1024, settings.c_str());
    const std::wstring name = InMedium(kSettingsFileName, true) + L": PRODUCT_GUID " + facts.productGuid;
    if (TextLength(whole) >= kGuidCapacity - 1 && TextLength(whole) > TextLength(guid)) {
        report.Error("settings-guid", InMedium(kSettingsFileName, true) + L": PRODUCT_GUID is longer than " +
                                          std::to_wstring(kGuidCapacity - 1) +
                                          L" characters; the launcher uses its first ones only");
    } else if (StartsWithNoCase(facts.productGuid, L"InstallShield_")) {
        report.Error("settings-guid-prefix",
                     name +
                         L" starts with InstallShield_, which the launcher puts before it itself: it looks for "
                         L"the uninstall key InstallShield_" +
                         facts.productGuid +
                         L", finds nothing installed and starts a fresh install over the old version. Write the "
                         L"GUID alone: " +
                         facts.productGuid.substr(14));
    } else if (facts.productGuid == kTemplateGuid) {
        report.Error("settings-guid-placeholder",
                     name +
                         L" is the template's placeholder: put in the product's GUID, from its uninstall key "
                         L"(HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                         L"InstallShield_<GUID> on a PC that has it)");
    } else {
        if (!IsRegistryGuidForm(facts.productGuid))
            report.Waivable(Finding::kError, "settings-guid-form",
                            name +
                                L" is not in the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: the launcher looks "
                                L"for the uninstall key InstallShield_" +
                                facts.productGuid +
                                L" as written, an installer's key is InstallShield_{...} with braces, and a GUID "
                                L"that names no key makes every upgrade a fresh install over the old version, "
                                L"whose files stay. Write it as the key on a PC that has the product names it, "
                                L"or give --waive settings-guid-form when that key really has this form");
        report.Ok("settings-guid", L"product GUID " + facts.productGuid);
    }
}

// What an installer of each kind does with the launcher's /S and the next
// logon's /s, from each kind's own documentation.
struct KindSwitches {
    InstallerKind kind;
    bool known;            // the checker can tell
    bool takesBoth;        // /S silences the fresh install and /s the next logon's run
    const wchar_t* about;  // why
};

const KindSwitches kKindSwitches[] = {
    {InstallerKind::kNsis, true, false,
     L"it takes /S for the fresh install but not the lowercase /s of the next logon (NSIS reads its switches "
     L"case-sensitively): at the next logon its window opens and waits"},
    {InstallerKind::kInnoSetup, true, false,
     L"it takes neither /S nor /s (its silent switches are /SILENT and /VERYSILENT): its wizard opens and waits, "
     L"at the fresh install and at the next logon"},
    {InstallerKind::kInstallShield, true, true,
     L"it takes /S and /s (its switch -s, /s) and reads Setup.iss beside itself in silent mode; a Basic MSI "
     L"project also needs /v\"/qn\", which the launcher does not pass"},
    {InstallerKind::kWixBurn, true, true,
     L"it takes /S and /s (-s, -q, -silent, -quiet in any case); in quiet mode it restarts the PC by itself "
     L"when a package asks for a restart"},
    {InstallerKind::kMsiWrapper, false, false,
     L"whether /S and /s reach the package as its silent mode depends on the wrapper; msiexec itself does not "
     L"know them and shows its usage box. Try Setup.exe /S and Setup.exe /s"},
    {InstallerKind::kUnknown, false, false,
     L"try Setup.exe /S and Setup.exe /s on a test PC: each must install silently (the fresh install passes /S, "
     L"the next logon /s)"},
};

void CheckInstallerKind(const MediumFacts& facts, const InstallerFacts& setup, Report& report) {
    const KindSwitches* k = &kKindSwitches[0];
    for (const KindSwitches& each : kKindSwitches)
        if (each.kind == setup.kind) k = &each;
    const std::wstring text = std::wstring(kSetupExeName) + L": " + InstallerKindName(setup.kind) + L": " + k->about;
    if (k->known && k->takesBoth)
        report.Ok("setup-switches", text);
    else if (setup.kind == InstallerKind::kUnknown)
        report.Note("setup-switches", text);
    else if (facts.options.switchesTried)
        report.Note("setup-switches", text + L"; --setup-switches-tried says both install silently");
    else if (!k->known)
        report.SilentError("setup-switches", text + L"; then give --setup-switches-tried");
    else
        report.SilentError("setup-switches",
                           text +
                               L". Wrap it in a Setup.exe that maps /S and /s to its own switch, or build it to "
                               L"take them (docs/medium-reference.md, section 3.2); --setup-switches-tried once "
                               L"both work");

    // The template's placeholder Setup.iss is enough for an installer that
    // does not read it; an InstallShield one needs its recorded answers.
    const std::wstring iss = Path(facts, kResponseFileName, false);
    std::string bytes(512, '\0');
    FileHandle file(CreateFileW(iss.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
    DWORD got = 0;
    if (setup.kind == InstallerKind::kInstallShield && file.valid() &&
        ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &got, NULL) &&
        std::string(bytes.data(), got).find(kTemplateResponseMark) != std::string::npos)
        report.SilentError("response-file-placeholder",
                           std::wstring(kResponseFileName) +
                               L": the template's placeholder, but an InstallShield installer reads its answers "
                               L"from it in silent mode: record it (Setup.exe /r /f1\"<folder>\\Setup.iss\" on a "
                               L"test PC)");
}

// Setup.exe: its machine, signature, kind and the launcher's reading of its
// version.
void CheckSetup(MediumFacts& facts, Report& report) {
    const std::wstring setup = Path(facts, kSetupExeName, false);
    facts.setupUnread = "location-length";
    if (setup.empty()) return;  // the location's finding
    facts.setupUnread = "setup-missing";
    if (!ProgramFileExists(setup.c_str())) {
        report.Error("setup-missing", std::wstring(kSetupExeName) + L": missing, or a folder: the launcher shows " +
                                          CodeText(kErrInstallerMissing) +
                                          L" (nothing "
                                          L"installed) or " +
                                          CodeText(kErrSetupExeMissing) + L", the helper " +
                                          CodeText(kErrRegisterSetupMissing));
        return;
    }
    // One bounded read for its machine, its signature and its kind; an
    // uncompressed InstallShield release keeps its engine and data beside it.
    InstallerFacts installer = ReadInstallerFacts(setup.c_str());
    if (installer.kind == InstallerKind::kUnknown && installer.portable)
        for (const wchar_t* beside : {L"ISSetup.dll", L"data1.hdr"})
            if (ProgramFileExists(Path(facts, beside, false).c_str())) installer.kind = InstallerKind::kInstallShield;
    const bool x64 = installer.machine == IMAGE_FILE_MACHINE_AMD64 || installer.machine == IMAGE_FILE_MACHINE_ARM64 ||
                     installer.machine == IMAGE_FILE_MACHINE_IA64;
    // No program for these PCs at all: the launcher's reader, which lays it
    // out as their loader would, cannot take it either, and says so only
    // as this finding's consequence.
    const bool noProgram =
        !installer.read || !installer.portable || (installer.machine != IMAGE_FILE_MACHINE_I386 && !x64);
    const std::wstring noStart = L"Windows starts no such file: the launcher shows " + CodeText(kErrNoSafeVersionInfo) +
                                 L" when a version is installed, " + CodeText(kErrInstallerNotStarted) +
                                 L" when none is";
    if (!installer.read)
        report.Error("setup-not-32-bit", std::wstring(kSetupExeName) + L": cannot be read");
    else if (installer.empty)
        report.Error("setup-not-32-bit", std::wstring(kSetupExeName) +
                                             L": empty (0 bytes), not a program (a copy that was never written "
                                             L"whole?): " +
                                             noStart);
    else if (installer.msiPackage)
        report.Error("setup-not-32-bit",
                     std::wstring(kSetupExeName) + L": a Windows Installer package (an .msi renamed), not a program: " +
                         noStart +
                         L". Put a program there that starts the package beside it (msiexec /i <package>.msi "
                         L"/qn when it gets /S or /s; a WiX Burn bundle, or the maker's own bootstrapper) and "
                         L"carries the new version as its ProductVersion");
    else if (installer.compoundFile)
        report.Error("setup-not-32-bit", std::wstring(kSetupExeName) +
                                             L": a compound file (an .msp patch, an .mst transform, an Office "
                                             L"document), not a program: " +
                                             noStart);
    else if (!installer.portable)
        report.Error("setup-not-32-bit", std::wstring(kSetupExeName) + L": not a Windows program: " + noStart);
    else if (x64 && facts.options.allow64Bit)
        report.Note("setup-not-32-bit", std::wstring(kSetupExeName) +
                                            L": a 64-bit program, allowed by --allow-64-bit: it does not start "
                                            L"on 32-bit Windows (the fresh install shows " +
                                            CodeText(kErrInstallerNotStarted) + L" there)");
    else if (installer.machine != IMAGE_FILE_MACHINE_I386)
        report.Error("setup-not-32-bit",
                     std::wstring(kSetupExeName) +
                         (x64 ? L": a 64-bit program: it does not start on 32-bit Windows (give --allow-64-bit "
                                L"when every PC of the fleet runs 64-bit Windows)"
                              : L": not a program for x86 or x64 PCs"));
    if (installer.portable && !installer.signedImage)
        report.Waivable(Finding::kWarning, "unsigned",
                        std::wstring(kSetupExeName) +
                            L": not signed; an elevated unsigned program shows an \"unknown "
                            L"publisher\" prompt (the product's installer: its maker signs it)");
    if (installer.portable) CheckInstallerKind(facts, installer, report);

    // The launcher's own reading of the setup version.
    wchar_t version[kVersionCapacity] = {};
    const Result read = GetSetupVersion(facts.folder.c_str(), version);
    if (!read.ok()) {
        const ErrorCode code = read.code;
        facts.setupUnread = noProgram && code == kErrNoSafeVersionInfo ? "setup-not-32-bit" : "setup-version";
        if (!(noProgram && code == kErrNoSafeVersionInfo))
            report.Error("setup-version", std::wstring(kSetupExeName) +
                                              L": no readable ProductVersion in the first translation of its "
                                              L"version resource: the launcher shows " +
                                              CodeText(code) + L" when a version is installed");
    } else {
        facts.setupVersion = version;
        facts.setupRead = true;
        facts.setupUnread.clear();
        std::wstring reading, unread;
        if (!version[0]) {
            report.Error("setup-version", std::wstring(kSetupExeName) +
                                              L": its ProductVersion holds no digit or dot; it reads as 0.0.0 "
                                              L"and never upgrades anything");
        } else if (!ReadsAsWritten(facts.setupVersion, &reading, &unread)) {
            const std::wstring text = std::wstring(kSetupExeName) + L": ProductVersion \"" + facts.setupVersion +
                                      L"\": the launcher reads it as " + reading + L" (it cuts at dots only; " +
                                      unread + L" not read): write it with dots and digits only, such as 1.0.14";
            if (facts.options.upgrades.empty())
                report.Error("setup-version", text + L" (or name the versions it must upgrade with --upgrades)");
            else
                report.Warning("setup-version", text);
        } else {
            report.Ok("setup-version", std::wstring(kSetupExeName) + L": version " + facts.setupVersion);
        }
        int dots = 0;
        for (const wchar_t* p = version; *p; ++p) dots += *p == L'.';
        if (dots >= 3)
            report.Warning("setup-version-fourth-field",
                           std::wstring(kSetupExeName) +
                               L": its version has a fourth field, so it counts as older than "
                               L"the same first three fields installed without one");
    }
}

// How the batch file starts the helper, read from its text.
void CheckBatchFile(const MediumFacts& facts, Report& report) {
    const std::wstring batch = Path(facts, kBatchFileName, true);
    if (batch.empty()) return;
    if (!ProgramFileExists(batch.c_str())) {
        report.Error("batch-missing", InMedium(kBatchFileName, true) + L": missing, or a folder: the launcher shows " +
                                          CodeText(kErrBatchMissing) + L" on every upgrade");
        return;
    }
    std::string text;
    bool cut = false;
    if (!ReadBatch(batch.c_str(), &text, &cut)) {
        report.Error("batch-helper", InMedium(kBatchFileName, true) +
                                         L": cannot be read here, so nothing tells how it starts the helper");
        return;
    }
    const BatchVerdict verdict = AnalyseBatch(text.data(), text.size());
    const std::wstring name = InMedium(kBatchFileName, true);
    for (const BatchProblem& problem : verdict.problems) {
        if (problem.silentOnly)
            report.SilentError("batch-helper", name + L": " + problem.text);
        else
            report.Error("batch-helper", name + L": " + problem.text);
    }
    if (cut)
        report.Note("batch-helper",
                    name + L": only its first " + std::to_wstring(kBatchReadLimit / 1024) + L" KiB were read");
    if (verdict.problems.empty())
        report.Ok("batch-helper", name + L": starts the helper with the quoted setup folder and the switch");
}
}  // namespace

void CheckLauncherFiles(MediumFacts& facts, Report& report) {
    const std::wstring launcher = Path(facts, kLauncherExeName, false);
    if (launcher.empty()) {
        // the location's finding
    } else if (!ProgramFileExists(launcher.c_str())) {
        report.Error("launcher-missing", std::wstring(kLauncherExeName) + L": missing, or a folder");
    } else {
        WarnWhenUnsigned(launcher, kLauncherExeName, kSignedRelease, report);
    }
    // The deployment runner, where the medium carries one, runs as SYSTEM.
    const std::wstring runner = Path(facts, kDeployExeName, false);
    if (!runner.empty() && ProgramFileExists(runner.c_str()))
        WarnWhenUnsigned(runner, kDeployExeName, kSignedRelease, report);

    const std::wstring iss = Path(facts, kResponseFileName, false);
    if (!iss.empty() && !PathExists(iss.c_str()))
        report.SilentError("response-file", std::wstring(kResponseFileName) +
                                                L": missing; silent runs (/S, /SD) show message 132 \"No ISS "
                                                L"file found.\" and wait for someone to close it, doing nothing, "
                                                L"also for an installer that does not read it: put the template's "
                                                L"placeholder there");

    CheckGuid(facts, report);

    CheckSetup(facts, report);
    CheckBatchFile(facts, report);
}

// ---------------------------------------------------------------- the helper's files

void CheckHelperFiles(const MediumFacts& facts, Report& report) {
    const std::wstring helper = Path(facts, kHelperExeName, true);
    if (helper.empty()) {
        // the location's finding
    } else if (!ProgramFileExists(helper.c_str())) {
        report.Error("helper-missing", InMedium(kHelperExeName, true) +
                                           L": missing; the template's batch file runs the helper from there, and "
                                           L"without it nothing is removed and Setup.exe is not registered");
    } else {
        WarnWhenUnsigned(helper, kHelperExeName, kSignedRelease, report);
    }

    // The helper's own test of each list it needs on either family.
    const wchar_t* all[] = {kToolcaseList, kCommonList, kFamilyBList, kFamilyAList};
    for (const wchar_t* list : all) {
        std::wstring families;
        for (int family : {kFamilyA, kFamilyB}) {
            const wchar_t* lists[3];
            RequiredDeleteLists(family, lists);
            for (const wchar_t* needed : lists)
                if (needed == list) families += families.empty() ? L"" : L" and ";
            for (const wchar_t* needed : lists)
                if (needed == list) families += family == kFamilyA ? L"A" : L"B";
        }
        char narrow[kPathCapacity];
        const std::wstring wide = Path(facts, list, true);
        if (!GetSettingFile(facts.folder.c_str(), list, narrow)) {
            // A list that is there but whose path does not fit or convert is
            // the location's finding.
            if (wide.empty() || PathExists(wide.c_str())) continue;
            report.Error("delete-list", InMedium(list, true) + L": missing: on family " + families +
                                            L" PCs the helper shows " + CodeText(kErrDeleteListMissing) +
                                            L" and removes nothing");
            continue;
        }
        const std::wstring path = Path(facts, list, true);
        if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY)
            report.Error("delete-list-folder", InMedium(list, true) +
                                                   L": a folder; the helper counts it as present, but no removal "
                                                   L"library can read it, and nothing is removed with it");
        else
            CheckListNames(path, list, report);
    }
}

// ---------------------------------------------------------------- names inside the medium

void CheckNamesInsideTheMedium(const MediumFacts& facts, Report& report) {
    struct Pending {
        std::wstring relative;
        int depth;
    };
    std::vector<Pending> pending = {{L"", 0}};
    size_t seen = 0;
    while (!pending.empty() && seen < 20000) {
        Pending folder = pending.back();
        pending.pop_back();
        WIN32_FIND_DATAW found;
        const std::wstring base = facts.folder + (facts.folder.back() == L'\\' ? L"" : L"\\") + folder.relative;
        SearchHandle search(FindFirstFileW((base + L"*").c_str(), &found));
        if (!search.valid()) continue;
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            ++seen;
            const std::wstring relative = folder.relative + name;
            std::wstring pages;
            char narrow[kPathCapacity];
            for (unsigned int codePage : kLanguageCodePages)
                if (!NarrowExactIn(codePage, narrow, name.c_str()))
                    pages += std::wstring(L" ") + CodePageName(codePage);
            if (!pages.empty())
                report.Warning("names-codepage", relative + L": a name these code pages cannot hold:" + pages);
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && folder.depth < 8)
                pending.push_back({relative + L"\\", folder.depth + 1});
        } while (FindNextFileW(search.get(), &found));
    }
}
