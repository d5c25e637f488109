// What the launcher hands to the shell, seen at the call itself: the show
// command, an absent parameter text, and the shell's answer of 32 or 33.
// None of these can be seen from the started program.
#include "launcher.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "bench.h"
#include "debug_trace.h"
#include "launcher_run.h"

namespace launcher_test {
namespace {

struct ShellCall {
    int count = 0;
    bool hasWindow = false, hasParams = false, hasFolder = false;
    std::wstring verb, file, params;
    int show = -1;
};

ShellCall gCall;
UINT_PTR gAnswer = 42;

HINSTANCE WINAPI RecordShellExecute(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR params, LPCWSTR folder, INT show) {
    ++gCall.count;
    gCall.hasWindow = window != NULL;
    gCall.verb = verb ? verb : L"(none)";
    gCall.file = file ? file : L"(none)";
    gCall.hasParams = params != NULL;
    gCall.params = params ? params : L"";
    gCall.hasFolder = folder != NULL;
    gCall.show = show;
    return reinterpret_cast<HINSTANCE>(gAnswer);
}

// The launcher finds ShellExecuteW with GetProcAddress when it calls it:
// while the hook lives, this program's import of GetProcAddress answers the
// recorder for that name and the real address for every other.
FARPROC WINAPI HookedGetProcAddress(HMODULE module, LPCSTR name);
FARPROC(WINAPI* gRealGetProcAddress)(HMODULE, LPCSTR) = NULL;

FARPROC WINAPI HookedGetProcAddress(HMODULE module, LPCSTR name) {
    if (HIWORD(reinterpret_cast<UINT_PTR>(name)) && lstrcmpA(name, "ShellExecuteW") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&RecordShellExecute));
    return gRealGetProcAddress(module, name);
}

class ShellHook {
public:
    explicit ShellHook(UINT_PTR answer) {
        gCall = ShellCall();
        gAnswer = answer;
        FARPROC real = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetProcAddress");
        BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleW(NULL));
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name && !slot_;
             ++d)
            for (auto* t = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk); t->u1.Function && !slot_; ++t)
                if (reinterpret_cast<FARPROC>(t->u1.Function) == real)
                    slot_ = reinterpret_cast<void**>(&t->u1.Function);
        if (!slot_) {
            ADD_FAILURE() << "no import of GetProcAddress found";
            return;
        }
        original_ = *slot_;
        gRealGetProcAddress = reinterpret_cast<FARPROC(WINAPI*)(HMODULE, LPCSTR)>(original_);
        Write(reinterpret_cast<void*>(&HookedGetProcAddress));
    }
    ~ShellHook() {
        if (slot_) Write(original_);
    }
    bool hooked() const { return slot_ != NULL; }

private:
    void Write(void* value) {
        DWORD old;
        VirtualProtect(slot_, sizeof(void*), PAGE_READWRITE, &old);
        *slot_ = value;
        VirtualProtect(slot_, sizeof(void*), old, &old);
    }
    void** slot_ = NULL;
    void* original_ = NULL;
};

// Debug mode for this program, and no log of it left behind.
class DebugMode {
public:
    explicit DebugMode(bool on) {
        wchar_t own[MAX_PATH];
        GetModuleFileNameW(NULL, own, MAX_PATH);
        log_ = own;
        log_ = log_.substr(0, log_.rfind(L'.')) + L".log";
        existed_ = bench::PathExists(log_);
        gbDebug = on ? 1 : 0;
    }
    ~DebugMode() {
        gbDebug = 0;
        if (!existed_) bench::RemoveTree(log_);
    }

private:
    std::wstring log_;
    bool existed_;
};

struct BatchMode {
    int silent, debug;
    const wchar_t* suffix;
    int show;
};

TEST(ShellStart, BatchGetsItsSwitchAndShowCommandFromTheModes) {
    const std::wstring folder = bench::ScratchFolder();
    CreateDirectoryW((folder + L"\\Upgrade").c_str(), NULL);
    bench::WriteFileBytes(folder + L"\\Upgrade\\UpgradeMOXI.bat", "@echo off\r\n");
    const BatchMode modes[] = {{0, 0, L"", SW_MINIMIZE},
                               {1, 0, L" /S", SW_MINIMIZE},
                               {0, 1, L" /D", SW_SHOWNORMAL},
                               {1, 1, L" /SD", SW_SHOWNORMAL}};
    for (const BatchMode& mode : modes) {
        SCOPED_TRACE(testing::Message() << "silent " << mode.silent << ", debug " << mode.debug);
        ShellHook hook(42);
        ASSERT_TRUE(hook.hooked());
        DebugMode debug(mode.debug != 0);
        EXPECT_TRUE(ExecUpgradeBatch(folder.c_str(), kGuid, mode.silent).ok());
        EXPECT_EQ(gCall.count, 1);
        EXPECT_FALSE(gCall.hasWindow);
        EXPECT_EQ(gCall.verb, L"open");
        EXPECT_EQ(gCall.file, folder + L"\\Upgrade\\UpgradeMOXI.bat");
        EXPECT_TRUE(gCall.hasParams);
        EXPECT_EQ(gCall.params, L"\"" + folder + L"\" " + kGuid + mode.suffix);
        EXPECT_FALSE(gCall.hasFolder);
        EXPECT_EQ(gCall.show, mode.show);
    }
}

// Normal mode passes no parameter text at all, not an empty one.
TEST(ShellStart, InstallerGetsTheSilentSwitchOrNoParameters) {
    const std::wstring folder = bench::ScratchFolder();
    bench::WriteFileBytes(folder + L"\\Setup.exe", "installer");
    for (int silent : {0, 1}) {
        SCOPED_TRACE(silent);
        ShellHook hook(42);
        ASSERT_TRUE(hook.hooked());
        EXPECT_TRUE(ExecSetup(folder.c_str(), silent).ok());
        EXPECT_EQ(gCall.count, 1);
        EXPECT_FALSE(gCall.hasWindow);
        EXPECT_EQ(gCall.verb, L"open");
        EXPECT_EQ(gCall.file, folder + L"\\Setup.exe");
        EXPECT_EQ(gCall.hasParams, silent == 1);
        if (silent) { EXPECT_EQ(gCall.params, L" /S"); }
        EXPECT_FALSE(gCall.hasFolder);
        EXPECT_EQ(gCall.show, SW_SHOWNORMAL);
    }
}

// The shell's answer: above 32 a start, 32 or less a failure, which the
// routine hands back with the shell's answer and shows no box itself (the
// entry shows it).
TEST(ShellStart, AnswerOf32IsAFailureAnd33AStart) {
    const std::wstring folder = bench::ScratchFolder();
    CreateDirectoryW((folder + L"\\Upgrade").c_str(), NULL);
    bench::WriteFileBytes(folder + L"\\Upgrade\\UpgradeMOXI.bat", "@echo off\r\n");
    bench::WriteFileBytes(folder + L"\\Setup.exe", "installer");
    struct Row {
        bool batch;
        UINT_PTR answer;
        unsigned int code;
    } rows[] = {
        {false, 33, 0}, {false, 32, 0x804e0233}, {false, 0, 0x804e0233},
        {true, 33, 0},  {true, 32, 0x804d0233},  {true, 2, 0x804d0233},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.batch ? "batch" : "installer") << " answer " << r.answer);
        ShellHook hook(r.answer);
        ASSERT_TRUE(hook.hooked());
        bench::InProcessBoxes boxes({bench::Answer::Ok});
        const Result result = r.batch ? ExecUpgradeBatch(folder.c_str(), kGuid, 0) : ExecSetup(folder.c_str(), 0);
        std::vector<bench::Box> shown = boxes.Finish();
        EXPECT_EQ(result.code, r.code);
        EXPECT_EQ(result.windowsError, r.code ? r.answer : 0u);
        EXPECT_EQ(gCall.count, 1);
        EXPECT_TRUE(shown.empty());
    }
}

}  // namespace
}  // namespace launcher_test
