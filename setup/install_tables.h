// The names an install writes and an uninstall removes: the files copied
// beside the builder, the Start-menu shortcuts, the registry keys.
#pragma once

#include <cstddef>

extern const char* const ProgramFileList[];
extern const size_t programFileCount;

// The name under which the setup program copies itself into the target
// folder, and under which it runs as the uninstaller.
extern const char uninstallerName[];

struct Shortcut {
  const char* target;       // file in the target folder
  const char* linkFile;     // file in the Start-menu folder
  const char* description;
};
extern const Shortcut ShortcutList[];
extern const size_t shortcutCount;

extern const char setupTitle[];          // "Merivel Tolvex 1.10"
extern const char menuFolderName[];      // "Tolvex 1.10"
extern const char defaultInstallFolder[];
extern const char uninstallRootKey[];    // under HKEY_LOCAL_MACHINE
extern const char builderSettingsRootKey[];  // under HKEY_CURRENT_USER
extern const char builderSettingsKey[];      // its subkey
extern const char historyFileClass[];        // under HKEY_CLASSES_ROOT
extern const char historyFileClassName[];
extern const char historyFileExtension[];

// True when `name` is "uninst.exe" or a name of ProgramFileList, without
// regard to case: the only files an uninstall deletes from the program folder.
bool isInstalledFileName(const char* name);
