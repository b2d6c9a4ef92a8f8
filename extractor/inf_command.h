// The setup API's INF installation as a package's command:
//   rundll32.exe setupapi.dll,InstallHinfSection SECTION MODE NAME.inf
// The setup API looks a bare INF name up in the system's INF folder, not in
// the current one, so such a command would install nothing from the files
// just unpacked. When NAME.inf is a bare name of a file in the extraction
// folder, the command gets that file's full path instead.
#pragma once

#include <windows.h>

// Writes the command with the INF's full path into `out` (`capacity`
// characters) and returns true when `command` is such a call naming a bare
// INF that exists in `folder`; false (out untouched) otherwise.
bool infCommandWithFullPath(const wchar_t* command, const wchar_t* folder, wchar_t* out, int capacity);
