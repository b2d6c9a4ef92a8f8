// Runs the package's command after unpacking, in the extraction folder,
// and waits for it and for every process it starts.
#pragma once

#include <windows.h>

// `command` has its placeholders replaced already. A program named without
// a folder is looked for in `folder` first, then in the system folders and
// on PATH, never in the folder the package was started from. On success
// *exitCode is the command's exit code; false when it could not be started
// (GetLastError says why). The command's environment is the package's,
// without TOLVEX_PASSWORD. A setup-API INF installation naming a bare INF
// of the extraction folder gets its full path (inf_command.h).
bool runCommand(const wchar_t* command, const wchar_t* folder, DWORD* exitCode);
