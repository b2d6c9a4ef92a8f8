// The work of the install's steps, apart from the dialog that shows them.
// Each returns non-zero for success and leaves the system's error code of
// the failure for reportError.
#pragma once

#include <windows.h>

#include "setup/install_journal.h"
#include "setup/install_tables.h"

// The target of an install and what the install changed, so that its
// roll-back undoes that and nothing else.
struct InstallRecord {
  char folder[MAX_PATH];  // the target, taken when Install was pressed
  InstallJournal journal;
};

// The folders made are noted in `journal` when one is given.
int createFolderPath(const char* path, InstallJournal* journal = nullptr);
// Copies the listed files and the setup program (as `uninstallerFile`) into
// `record->folder`; files of those names already there are set aside.
int copyProgramFiles(InstallRecord* record, const char* const* list, size_t count, const char* uninstallerFile);
int writeUninstallEntry(const char* name, const char* folder, const char* uninstallerFile, InstallJournal* journal);
int createStartMenuItems(const char* menuFolder, const char* folder, const Shortcut* shortcuts, size_t count,
                         InstallJournal* journal);
int createShortcut(const char* target, const char* linkPath, const char* description);
// Registers the history file type and the ".tlh" extension; when the type
// key cannot be created nothing is written (and nothing reported).
void registerHistoryFileType(const char* folder, InstallJournal* journal);

// The Programs folder of the Start menu: the all-users one, else the
// current user's. False when the system has neither.
bool programsMenuFolder(char* out, size_t size);
