// Removing an installation: as the uninstaller (run as "uninst.exe") and
// as the roll-back of a failed or stopped install.
#pragma once

#include <windows.h>

#include "setup/install_steps.h"

// As the uninstaller `install` is ignored; as the roll-back it says what
// the install copied, and only that is deleted from its folder.
void removeInstallation(const InstallRecord* install);
// True when the Start-menu folder itself was removed at once.
bool removeStartMenuFolder(const char* menuFolder);
void removeProgramFiles(const char* folder);
// The roll-back's part of removeProgramFiles: the files the install
// copied, and the folder when the install made it.
void removeCopiedFiles(const InstallRecord& install);
