// The work of the install's steps, apart from the dialog that shows them.
// Each returns non-zero for success and leaves the system's error code of
// the failure for reportError.
#pragma once

#include <windows.h>

#include "setup/install_tables.h"

// What an install has put into its target folder, so that its roll-back
// removes that and nothing else.
struct InstallRecord {
  char folder[MAX_PATH];    // the target, taken when Install was pressed
  unsigned copiedFiles;     // bit i: the list's file i was copied there
  bool copiedUninstaller;
  bool createdFolder;       // the target did not exist before
};

int createFolderPath(const char* path);
// Copies the listed files and the setup program (as `uninstallerFile`) into
// `record->folder`, noting in the record what it copied.
int copyProgramFiles(InstallRecord* record, const char* const* list, size_t count, const char* uninstallerFile);
int writeUninstallEntry(const char* name, const char* folder, const char* uninstallerFile);
int createStartMenuItems(const char* menuFolder, const char* folder, const Shortcut* shortcuts, size_t count);
int createShortcut(const char* target, const char* linkPath, const char* description);
// Registers the history file type and the ".tlh" extension; when the type
// key cannot be created nothing is written (and nothing reported).
void registerHistoryFileType(const char* folder);

// The Programs folder of the Start menu: the all-users one, else the
// current user's. False when the system has neither.
bool programsMenuFolder(char* out, size_t size);
