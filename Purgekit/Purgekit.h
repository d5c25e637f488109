/*
 * Purgekit.h: the removal library's contract, whole. The upgrade helper
 * UpgradeAide.exe calls the library as this header says; a product maker
 * writes the library to it. Purgekit.cpp beside this header is the
 * reference library to start from, with delete_list.h, its reading of the
 * delete lists (which the medium checker shares).
 *
 * The file:
 * - a 32-bit (x86) DLL named Purgekit.dll, placed on the medium at
 *   "<setup folder>\Upgrade\Purgekit.dll" (the setup folder holds
 *   UpgradeMOXI.exe and Setup.exe). A 64-bit DLL does not load (0x80820334).
 * - The launcher also copies it, on an upgrade from exactly 1.0.11 or 1.0.12
 *   on a family B PC, into the product's folder
 *   "<Program Files>\KORVELL\KORVELLTessaline"; neither program loads that
 *   copy.
 *
 * Loading:
 * - The helper loads it once per run, by its full absolute path, after it
 *   has checked that the delete lists this PC needs exist. The library's
 *   own imports are searched in its own folder and in the system folder
 *   only, never in the current folder or on PATH (on Windows 7 without its
 *   loader update, KB2533623, the system's altered search order: the
 *   library's folder, the system folders, then PATH). Put every DLL it needs
 *   beside it, or link statically.
 * - Then, before the first call, the helper checks that Setup.exe is there
 *   and the RunOnce key can be written, and copies the setup folder; if any
 *   of these fails it frees the library without a single call. Do nothing
 *   in DllMain but set up.
 * - It is freed after the last call.
 *
 * The exports:
 * - exactly two, looked up by name with GetProcAddress: "RemoveFilses" and
 *   "RemoveFilseSP", spelt so and undecorated. A library that lacks either
 *   is freed and not used at all (0x80820435, 0x80820535).
 * - Both are __stdcall (the callee pops its arguments), which the compiler
 *   decorates: _RemoveFilses@8 under MSVC, RemoveFilses@8 in a MinGW
 *   export. Build with Purgekit.def, which names both plainly for MSVC link
 *   (/DEF:Purgekit.def) and MinGW ld (the file on the link line) alike; do
 *   not add __declspec(dllexport) as well, which would export each function
 *   a second time under its decorated name (PURGEKIT_API below leaves it
 *   out when PURGEKIT_BUILD is defined).
 *
 * The calls, one at a time on the helper's only thread, in this order:
 *       RemoveFilses  Snapdeck      none-Exception File.txt
 *       RemoveFilseSP Toolcase      ZRL-DeleteFile.txt
 *       RemoveFilses  Glidepane, QMX, Watt Warden, Sysmedic
 *                                   none-Exception File.txt (each)
 *       RemoveFilseSP Toolcase      3317-DeleteFile.txt or 5802-DeleteFile.txt
 *                                   (family B or A, the PC's hardware family)
 * A row whose component folder does not exist is left out, and so is one
 * whose list is no longer there; a PC with none of the folders gets no call.
 *
 * The arguments, in this order (both functions alike):
 *   componentFolder  "<Program Files>\KORVELL\<component>", no trailing
 *                    backslash; something existed at that path when the
 *                    helper looked (it does not check that it is a folder);
 *   deleteList       "<setup folder>\Upgrade\<list>", which existed too.
 * Each is a zero-terminated narrow path of fewer than MAX_PATH (260) bytes
 * in the system's ANSI code page (CP_ACP), and only one that the code page
 * holds exactly: a path it cannot hold is never passed (that component or
 * list counts as missing). The strings belong to the helper and are valid
 * only during the call: copy what must be kept.
 *
 * The result: an int that the helper ignores. Whatever it is, the helper
 * goes on with the next call and the upgrade goes on. The reference library
 * answers the number of files it removed, for its own tests.
 *
 * The library runs inside the elevated helper, with full rights over the
 * PC: it decides what to do with the files of the folder and should remove
 * nothing outside it.
 *
 * What the reference library refuses (Purgekit.cpp and delete_list.h give
 * the details): a list larger than 1 MiB, or one with NUL bytes that is
 * neither marked UTF-16 nor clean UTF-16LE, whole; a name that is not a
 * plain file name (a separator, ':', "..", a wildcard, '|', a control
 * character or NUL, a trailing dot or blank, a device name such as CON or
 * COM1.dll, more than 255 characters, bytes that are no text of the list's
 * encoding), before touching the disk; and at the entry a folder, a link
 * (a reparse point, or an entry the system resolves to another path), a
 * file with more than one hard link, and a file it cannot remove; and a
 * component folder that is itself a link. It logs each removal and refusal
 * to "<its path minus .dll>.log", only into a plain file of that name.
 */
#ifndef PURGEKIT_H
#define PURGEKIT_H

/*
 * PURGEKIT_API marks the two declarations.
 * - Building the library (PURGEKIT_BUILD defined): nothing. Purgekit.def is
 *   the one list of export names; __declspec(dllexport) as well would add a
 *   second, decorated name for each function (checked with MinGW ld and an
 *   MSVC-style link).
 * - PURGEKIT_IMPORT defined: __declspec(dllimport), for a program linked
 *   with the import library that MSVC link makes from Purgekit.def. (MinGW
 *   ld's import library from the same .def holds the undecorated symbols,
 *   which a dllimport of a __stdcall function does not reach: a MinGW
 *   program loads the library as the helper does, with the function types
 *   below.)
 * - Otherwise: nothing, for a program that only needs the types.
 */
#if defined(PURGEKIT_BUILD)
#define PURGEKIT_API
#elif defined(PURGEKIT_IMPORT)
#define PURGEKIT_API __declspec(dllimport)
#else
#define PURGEKIT_API
#endif

/* The calling convention of both exports: the callee pops its arguments. */
#define PURGEKIT_CALL __stdcall

#ifdef __cplusplus
extern "C" {
#endif

/* The arguments and the calls: the comment at the top of this file. */

/* Called for Snapdeck, Glidepane, QMX, Watt Warden and Sysmedic. */
PURGEKIT_API int PURGEKIT_CALL RemoveFilses(const char* componentFolder, const char* deleteList);

/* Called for Toolcase, twice: first with its own list, then with the list
 * of the machine's hardware family. */
PURGEKIT_API int PURGEKIT_CALL RemoveFilseSP(const char* componentFolder, const char* deleteList);

/* The type of both, for GetProcAddress. */
typedef int(PURGEKIT_CALL* PurgekitRemoveFunction)(const char* componentFolder, const char* deleteList);

/* Their names as GetProcAddress takes them, fixed by every library built
 * for the helper, spelling and all. Purgekit.def must name them alike. */
#define PURGEKIT_REMOVE_FILSES_NAME "RemoveFilses"
#define PURGEKIT_REMOVE_FILSE_SP_NAME "RemoveFilseSP"

#ifdef __cplusplus
}
#endif

#endif /* PURGEKIT_H */
