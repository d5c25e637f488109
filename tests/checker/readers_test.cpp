// The checker's readers of outside files, in this process: Setup.exe's kind
// from its bytes, the batch file's start of the helper from its text. Crafted
// cases, a bounded read, and a deterministic fuzz run of each.
#include "checker_support.h"

#include "batch_check.h"
#include "installer_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace checker {
namespace {

// A small deterministic generator: the same run every time.
struct Lcg {
    unsigned int state;
    unsigned int Next() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
    size_t Below(size_t n) { return n ? Next() % n : 0; }
};

InstallerFacts Scan(const std::string& bytes, Lcg* pieces = nullptr) {
    InstallerScanner scanner;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t n = pieces ? 1 + pieces->Below(3000) : bytes.size();
        if (n > bytes.size() - at) n = bytes.size() - at;
        scanner.Feed(reinterpret_cast<const unsigned char*>(bytes.data()) + at, n);
        at += n;
    }
    return scanner.Facts();
}

std::string Recording() { return bench::ReadFileBytes(bench::FixturePath(L"installer.exe")); }

TEST(InstallerKind, TellsEachKindFromItsMarksInAnyPieces) {
    const struct {
        Kind marks;
        InstallerKind kind;
    } cases[] = {
        {Kind::kNone, InstallerKind::kUnknown},
        {Kind::kNsis, InstallerKind::kNsis},
        {Kind::kInno, InstallerKind::kInnoSetup},
        {Kind::kInstallShield, InstallerKind::kInstallShield},
        {Kind::kInstallShieldStream, InstallerKind::kInstallShield},
        {Kind::kBurn, InstallerKind::kWixBurn},
        {Kind::kMsiWrapper, InstallerKind::kMsiWrapper},
    };
    const std::string recording = Recording();
    ASSERT_FALSE(recording.empty());
    Lcg pieces{7};
    for (const auto& c : cases) {
        const std::string image = WithMarks(recording, c.marks);
        InstallerFacts whole = Scan(image);
        EXPECT_TRUE(whole.portable);
        EXPECT_EQ(IMAGE_FILE_MACHINE_I386, whole.machine);
        EXPECT_FALSE(whole.signedImage);
        EXPECT_EQ(c.kind, whole.kind) << static_cast<int>(c.marks);
        for (int round = 0; round < 5; ++round)
            EXPECT_EQ(c.kind, Scan(image, &pieces).kind) << static_cast<int>(c.marks) << " round " << round;
    }
    // A program that only names InstallShield (the sample installer writes
    // under InstallShield_<GUID>) is not one.
    EXPECT_EQ(InstallerKind::kUnknown, Scan(bench::ReadFileBytes(bench::FixturePath(L"sample_setup.exe"))).kind);
    // Not a program at all: no kind, whatever marks it holds.
    std::string text = "plain text " + WithMarks(std::string(600, 'x'), Kind::kNsis);
    EXPECT_FALSE(Scan(text).portable);
    EXPECT_EQ(InstallerKind::kUnknown, Scan(text).kind);
}

// The file is read from its start up to the limit, and no further: a mark
// beyond it is not seen.
TEST(InstallerKind, ReadsTheFileOnlyUpToItsLimit) {
    bench::ScopedFolder folder(bench::ScratchFolder() + L"\\bounded");
    const std::string recording = Recording();
    std::string before = recording;
    before.resize(kInstallerScanLimit - 4096, '\0');
    std::string after = before;
    after.resize(kInstallerScanLimit + 4096, '\0');
    bench::WriteFileBytes(folder.path() + L"\\before.exe", WithMarks(before, Kind::kNsis));
    bench::WriteFileBytes(folder.path() + L"\\after.exe", WithMarks(after, Kind::kNsis));
    EXPECT_EQ(InstallerKind::kNsis, ReadInstallerFacts((folder.path() + L"\\before.exe").c_str()).kind);
    const InstallerFacts beyond = ReadInstallerFacts((folder.path() + L"\\after.exe").c_str());
    EXPECT_TRUE(beyond.read);
    EXPECT_EQ(InstallerKind::kUnknown, beyond.kind);
    EXPECT_FALSE(ReadInstallerFacts((folder.path() + L"\\missing.exe").c_str()).read);
}

// Random bytes changed, cut or inserted in each kind's fixture, fed whole and
// in random pieces: the same facts either way, and no fault.
TEST(InstallerKind, FuzzedImagesGiveTheSameFactsInAnyPieces) {
    const std::string recording = Recording();
    Lcg random{20240601};
    for (int round = 0; round < 300; ++round) {
        std::string image = WithMarks(recording, static_cast<Kind>(random.Below(7)));
        const size_t edits = 1 + random.Below(16);
        for (size_t e = 0; e < edits; ++e) {
            // Mostly the headers, where a wrong number leads a reader astray.
            const size_t at = random.Below(random.Below(3) ? std::min<size_t>(1024, image.size()) : image.size());
            switch (random.Below(4)) {
            case 0: image[at] = static_cast<char>(random.Next()); break;
            case 1: image[at] = static_cast<char>(0xFF); break;
            case 2: image.resize(at + 1); break;
            default: image.insert(at, 1 + random.Below(40), static_cast<char>(random.Next())); break;
            }
            if (image.empty()) image = "M";
        }
        const InstallerFacts whole = Scan(image);
        const InstallerFacts pieces = Scan(image, &random);
        EXPECT_EQ(whole.kind, pieces.kind) << "round " << round;
        EXPECT_EQ(whole.portable, pieces.portable) << "round " << round;
        EXPECT_EQ(whole.machine, pieces.machine) << "round " << round;
        EXPECT_EQ(whole.signedImage, pieces.signedImage) << "round " << round;
    }
}

struct BatchCase {
    const char* name;
    const char* text;
    bool startsHelper;
    size_t problems;
};

const BatchCase kBatchCases[] = {
    {"Template", nullptr, true, 0},
    {"QuotedFolderAndSwitch", "\"%~dp0UpgradeAide.exe\" \"%~1\" %3", true, 0},
    {"LaunchersQuotes", "\"%~dp0UpgradeAide.exe\" %1 %~3", true, 0},
    {"ThroughVariables",
     "set \"D=%~1\"\r\nset \"S=%~3\"\r\nif \"%D:~-1%\"==\"\\\" set \"D=%D%.\"\r\n\"%~dp0UpgradeAide\" \"%D%\" %S% >nul",
     true, 0},
    {"OnOneLineAfterAnIf", "set D=%~1\r\nif 1==1 (\"%~dp0UpgradeAide.exe\" \"%D%\" %3) else (echo no)", true, 0},
    {"HelperInAVariable", "set H=%~dp0UpgradeAide.exe\r\ncall \"%H%\" \"%~1\" %3 2>&1", true, 0},
    {"FolderUnquoted", "\"%~dp0UpgradeAide.exe\" %~1 %3", true, 1},
    {"OneLauncherQuoteTooMany", "\"%~dp0UpgradeAide.exe\" \"%1\" %3", true, 1},
    {"SwitchQuoted", "\"%~dp0UpgradeAide.exe\" \"%~1\" \"%~3\"", true, 1},
    {"NoSwitch", "\"%~dp0UpgradeAide.exe\" \"%~1\"", true, 1},
    {"TheGuidAsSwitch", "\"%~dp0UpgradeAide.exe\" \"%~1\" %2", true, 1},
    {"SwitchFixed", "\"%~dp0UpgradeAide.exe\" \"%~1\" /S", true, 1},
    {"EverythingHandedOn", "\"%~dp0UpgradeAide.exe\" %*", true, 2},
    {"ThreeArguments", "\"%~dp0UpgradeAide.exe\" \"%~1\" %3 %2", true, 1},
    {"NoArguments", "\"%~dp0UpgradeAide.exe\"", true, 1},
    {"OnlyInComments", "rem \"%~dp0UpgradeAide.exe\" \"%~1\" %3\r\n:: UpgradeAide.exe\r\necho UpgradeAide.exe", false,
     1},
    {"OnlyTested", "if exist \"%~dp0UpgradeAide.exe\" goto go", false, 1},
    {"Empty", "", false, 1},
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class BatchFile : public testing::TestWithParam<BatchCase> {};

TEST_P(BatchFile, HowItStartsTheHelper) {
    const BatchCase& c = GetParam();
    const std::string text = c.text ? c.text : bench::ReadFileBytes(TemplateFile(L"Upgrade\\UpgradeMOXI.bat"));
    ASSERT_FALSE(!c.text && text.empty());
    const BatchVerdict verdict = AnalyseBatch(text.data(), text.size());
    EXPECT_EQ(c.startsHelper, verdict.startsHelper);
    std::string problems;
    for (const BatchProblem& p : verdict.problems) problems += bench::Utf8(p.text) + "\n";
    EXPECT_EQ(c.problems, verdict.problems.size()) << problems;
}

INSTANTIATE_TEST_SUITE_P(Table, BatchFile, testing::ValuesIn(kBatchCases),
                         [](const testing::TestParamInfo<BatchCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

std::string Verdict(const std::string& text) {
    const BatchVerdict v = AnalyseBatch(text.data(), text.size());
    std::string out = v.startsHelper ? "starts" : "does not start";
    for (const BatchProblem& p : v.problems) out += "\n" + bench::Utf8(p.text);
    return out;
}

// CR LF made LF, each pair once.
std::string WithoutCarriageReturns(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// The template's batch file with random bytes changed, cut and doubled: the
// same verdict with LF line ends as with CR LF, and with a comment line
// added, as cmd.exe reads them alike.
TEST(BatchFileFuzz, LineEndsAndCommentsChangeNothing) {
    const std::string batch = bench::ReadFileBytes(TemplateFile(L"Upgrade\\UpgradeMOXI.bat"));
    ASSERT_FALSE(batch.empty());
    const char alphabet[] = "%~\"\\ \r\n&|()<>^=1230SDaeu.";
    Lcg random{99};
    for (int round = 0; round < 500; ++round) {
        std::string text = batch;
        const size_t edits = 1 + random.Below(12);
        for (size_t e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random.Below(text.size());
            switch (random.Below(4)) {
            case 0: text[at] = alphabet[random.Below(sizeof(alphabet) - 1)]; break;
            case 1: text.erase(at, 1 + random.Below(20)); break;
            case 2: text.insert(at, text.substr(random.Below(text.size()), random.Below(60))); break;
            default: text[at] = static_cast<char>(random.Next()); break;
            }
        }
        const std::string verdict = Verdict(text);
        EXPECT_EQ(verdict, Verdict(WithoutCarriageReturns(text))) << "round " << round;
        EXPECT_EQ(verdict, Verdict(text + "\nrem \"%~dp0UpgradeAide.exe\" %~1 %2\r\n")) << "round " << round;
    }
}

}  // namespace
}  // namespace checker
