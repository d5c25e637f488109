// A removal library that removes nothing: with it, a full run of the helper
// (every row, every call) measures the helper's own work and not the
// library's.
#include <windows.h>

extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" __declspec(dllexport) int __stdcall RemoveFilses(const char*, const char*) { return 0; }
extern "C" __declspec(dllexport) int __stdcall RemoveFilseSP(const char*, const char*) { return 0; }
