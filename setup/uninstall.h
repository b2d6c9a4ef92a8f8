// Removing an installation: as the uninstaller (run as "uninst.exe") and
// as the roll-back of a failed or stopped install.
#pragma once

#include <windows.h>

#include "setup/install_steps.h"

// As the uninstaller `install` is ignored; as the roll-back it holds what
// the install changed, and only that is undone.
void removeInstallation(const InstallRecord* install);
// True when the Start-menu folder itself was removed at once.
bool removeStartMenuFolder(const char* menuFolder);
void removeProgramFiles(const char* folder);
