// Floor 1: a program that does nothing at all. Built once as a windowed
// and once as a console program, like the launcher and the helper.
#include <windows.h>

extern "C" void __stdcall FloorEntry() { ExitProcess(0); }
