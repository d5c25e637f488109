// The test bench: a real Wine machine, real processes, real boxes.
//
// Every test program runs inside the run's own 64-bit Wine machine as a
// 32-bit Windows program, so it sees the same registry view and the same
// Program Files folder as the programs under test.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

// ---------------------------------------------------------------- paths
// Built programs and fixtures, as Windows paths.
std::wstring LauncherExe();  // UpgradeMOXI.exe as shipped
std::wstring HelperExe();    // UpgradeAide.exe as shipped
std::wstring CheckerExe();   // MediumCheck.exe
// A file of the repository's sample medium (sample/), as a Windows path.
std::wstring SampleFile(const wchar_t* name);
std::wstring ReferenceRemovalLibrary();          // Purgekit.dll, the reference library built in Purgekit/
std::wstring FixturePath(const wchar_t* name);   // a file built under tests/fixtures
std::wstring WindowsPath(const char* unixPath);  // a file of the build tree, seen through drive Z:

// A fresh, empty scratch folder on drive C: of the Wine machine, unique to
// the calling test; removed with everything in it when the test ends.
std::wstring ScratchFolder();

// <Program Files> as a 32-bit program sees it (CSIDL_PROGRAM_FILES).
std::wstring ProgramFiles();

// ---------------------------------------------------------------- boxes
enum class Icon { None, Error, Information, Warning, Question, Unknown };
enum class Answer { Ok, Yes, No };

struct Box {
    std::wstring caption;
    std::wstring text;
    bool ok = false, yes = false, no = false, cancel = false;  // buttons present
    int defaultButton = 0;                                     // IDOK, IDYES or IDNO: the button with BS_DEFPUSHBUTTON
    Icon icon = Icon::None;
    bool expected = true;  // false: shown after the list of answers ran out
};

// Watches the modal boxes (#32770 windows) of one process on a thread of
// its own, records each one in order and answers it with the next answer of
// the list. A box beyond the list is recorded with expected = false and
// closed (OK, else No) so that nothing hangs; so is a box that lacks the
// button of its answer (the record shows the buttons it had). The icon is
// told by the pixels on the screen, compared with the system's icons drawn
// here (handles mean nothing across processes under Wine); a box whose icon
// control holds no icon has Icon::None. A box whose icon lies off the
// screen (a very wide box) is moved onto it first.
class BoxRobot {
public:
    // `shown`, when given, is called on the robot's thread for each box as
    // soon as it has been read and before it is answered: what the program
    // did before showing the box can be looked at while the box is up.
    BoxRobot(DWORD processId, std::vector<Answer> answers, std::function<void(const Box&)> shown = nullptr);
    ~BoxRobot();  // stops the thread
    BoxRobot(const BoxRobot&) = delete;
    BoxRobot& operator=(const BoxRobot&) = delete;

    // Stops watching (after a last look) and returns the boxes seen.
    std::vector<Box> Finish();

private:
    struct State;
    State* state_;
};

// For routines called inside the test program: watches this process.
class InProcessBoxes : public BoxRobot {
public:
    explicit InProcessBoxes(std::vector<Answer> answers = {Answer::Ok}) : BoxRobot(GetCurrentProcessId(), answers) {}
};

// ---------------------------------------------------------------- processes
// The language: Wine gives a new process the Unix locale of its parent's
// Unix process; the Windows environment does not change it. With `lang`
// set, the program is therefore not started directly: the Unix side runs
// bench_starter.exe with LANG and LC_ALL set to `lang`, and the starter
// creates the program (suspended, exactly with this command line) and waits
// for it. The program's environment is then the test's own plus LANG and
// LC_ALL. (glibc must know the locale for LANG to count, and for non-ASCII
// file names; the run's machine brings the five locales and en_US, see
// wine_machine.sh. Without them Wine still heeds LC_ALL for the language.)
struct RunOptions {
    std::vector<Answer> answers;                 // for the boxes the program shows
    std::function<void(const Box&)> whileShown;  // see BoxRobot
    std::string lang;                            // e.g. "ja_JP.UTF-8"; empty: the bench's default (en_US)
    std::wstring currentFolder;                  // empty: inherited from the test program
    DWORD timeoutMs = 60000;                     // bounded: the process is killed after it
    bool captureStdout = false;                  // helper: its standard output, byte for byte
    // Entries "NAME=value" added to the program's environment (replacing its
    // own of that name), e.g. L"WINEDLLOVERRIDES=version=n,b".
    std::vector<std::wstring> environment;
};

struct RunResult {
    bool started = false;
    bool timedOut = false;
    DWORD exitCode = 0;   // all 32 bits (-1 is 0xFFFFFFFF)
    DWORD processId = 0;  // of the program, to find what it started
    std::vector<Box> boxes;
    std::string stdoutBytes;
};

// Starts `commandLine` exactly as written (the program path must be part of
// it, quoted where needed), answers its boxes and waits for it to end.
RunResult Run(const std::wstring& commandLine, const RunOptions& options = RunOptions());

// Waits until something exists at `path`; false after the time ran out.
bool WaitForPath(const std::wstring& path, DWORD timeoutMs = 30000);

// ---------------------------------------------------------------- machine state
// A registry value as read: type and raw bytes; `present` false when the
// key or the value is missing.
struct RegistryValue {
    bool present = false;
    DWORD type = 0;
    std::string data;
};
// The value `name` of an open key, or of root\path opened as a 32-bit
// program opens it (no view flag) unless `view` says otherwise.
RegistryValue ReadValue(HKEY key, const wchar_t* name);
RegistryValue ReadValue(HKEY root, const std::wstring& path, const wchar_t* name, REGSAM view = 0);
// Puts a value back as it was read into an open key, or removes it.
void RestoreValue(HKEY key, const wchar_t* name, const RegistryValue& saved);

// One value put back as it was (or removed) when the object goes; the key
// is created again when the value must go back into it.
class ValueGuard {
public:
    ValueGuard(HKEY root, const std::wstring& path, const wchar_t* name, REGSAM view = 0);
    ~ValueGuard();
    ValueGuard(const ValueGuard&) = delete;
    ValueGuard& operator=(const ValueGuard&) = delete;

private:
    HKEY root_;
    std::wstring path_, name_;
    REGSAM view_;
    RegistryValue saved_;
};

// A registry key created for the test and removed again, with all below it,
// when the object goes: the outermost key that this object had to create
// goes, nothing above it. A key that was there already stays, and only the
// values set through the object are put back as they were. Keys are opened
// as a 32-bit program opens them (no view flag), unless `view` says
// otherwise.
class ScopedKey {
public:
    ScopedKey(HKEY root, const std::wstring& path, REGSAM view = 0);
    ~ScopedKey();
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;
    void SetString(const wchar_t* name, const std::wstring& value);
    void SetBytes(const wchar_t* name, DWORD type, const void* data, DWORD size);
    HKEY get() const { return key_; }

private:
    struct SavedValue {
        std::wstring name;
        RegistryValue value;
    };
    void Remember(const wchar_t* name);

    HKEY root_;
    std::wstring path_;
    REGSAM view_;
    HKEY key_;
    std::wstring createdTop_;        // the outermost key this object created
    std::vector<SavedValue> saved_;  // a key that was there: values as they were
};

// A folder (and its parents as needed) created for the test and removed
// again, with everything in it, when the object goes: the outermost folder
// that this object had to create is removed, nothing above it.
class ScopedFolder {
public:
    explicit ScopedFolder(const std::wstring& path);
    ~ScopedFolder();
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
    std::wstring createdTop_;  // the outermost folder this object created
};

// Files.
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
std::string ReadFileBytes(const std::wstring& path);  // empty when missing
bool PathExists(const std::wstring& path);
void CopyFileTo(const std::wstring& from, const std::wstring& to);  // overwrites
void RemoveTree(const std::wstring& path);                          // file or folder, whatever is there

// ---------------------------------------------------------------- planted DLLs
// Names of system DLLs that the programs or the system DLLs they use load,
// for planting the recording fixture planted.dll under each of them.
extern const wchar_t* const kPlantedDllNames[];
extern const size_t kPlantedDllCount;

// Copies planted.dll into `folder` under each of those names.
void PlantDlls(const std::wstring& folder);
// The names of the planted DLLs in `folder` that some process loaded.
std::vector<std::wstring> LoadedPlantedDlls(const std::wstring& folder);
// WINEDLLOVERRIDES=<every name>=n,b: Wine then searches for each of them as
// Windows does for a DLL that is not a known one, the program's folder first.
std::wstring NativeFirstOverrides();

// UTF-16 to UTF-8 for messages of failed assertions.
std::string Utf8(const std::wstring& text);

// The bytes a trace line holds for `text` on a machine of `codePage`
// (default: this machine's, 1252 on the bench): each character that the
// code page reads back as itself as its bytes, any other as '?'.
std::string TraceBytes(const std::wstring& text, UINT codePage = CP_ACP);

// The lines of a text whose lines end in CR LF; a last line without its
// line end is marked " (no line end)", so that a comparison shows it.
std::vector<std::string> CrLfLines(const std::string& text);

}  // namespace bench
