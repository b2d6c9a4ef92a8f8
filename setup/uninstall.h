// Removing an installation: as the uninstaller (run as "uninst.exe") and
// as the roll-back of a failed or stopped install.
#pragma once

#include <windows.h>

void removeInstallation();
// True when the Start-menu folder itself was removed at once.
bool removeStartMenuFolder(const char* menuFolder);
void removeProgramFiles(const char* folder);
