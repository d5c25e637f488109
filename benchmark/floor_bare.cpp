// Floor 0: a program with no imports at all, not even kernel32. The entry
// returns, and the process ends with its return value as the exit code.
extern "C" int __stdcall FloorEntry() { return 0; }
