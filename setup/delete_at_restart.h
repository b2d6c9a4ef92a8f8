// Deleting files and folders that are in use at the next start of Windows:
// through the system's delayed move, or where there is none through the
// "[Rename]" section of WININIT.INI.
#pragma once

#include <windows.h>

// True when the system's delayed move accepted the path.
bool deleteAtRestart(const char* path, bool isFolder);
// Adds "<left>=<short OEM path>" to WININIT.INI in the Windows folder.
void appendWininitEntry(const char* path, const char* left);
// The same on a given file (the work of appendWininitEntry).
void appendWininitEntryTo(const char* iniPath, const char* path, const char* left);

// The system's MoveFileExA, looked up at run time; null where it is missing.
// Its own file so that a test build can link one that finds none.
typedef BOOL(WINAPI* MoveFileExFn)(const char*, const char*, DWORD);
MoveFileExFn lookupDelayedMove(HMODULE* library);
