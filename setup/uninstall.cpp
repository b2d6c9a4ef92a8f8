// Removing an installation. As the uninstaller it asks first and says when
// it is done; as the roll-back of an install it silently undoes what that
// install changed. Every step runs whatever became of the ones before;
// nothing is reported.
#include "setup/uninstall.h"

#include <shlobj.h>

#include <cstring>
#include <string>

#include "common/path.h"
#include "setup/delete_at_restart.h"
#include "setup/install_paths.h"
#include "setup/install_steps.h"
#include "setup/install_tables.h"
#include "setup/setup_mode.h"
#include "setup/setup_state.h"

namespace {

void deleteSubkey(HKEY root, const char* parent, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, parent, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  RegDeleteKeyA(key, name);
  RegFlushKey(key);
  RegCloseKey(key);
}

// Calls `visit` with the full path and name of every entry of `folder`
// whose name does not begin with '.'.
template <typename Visit>
void forEachEntry(const char* folder, Visit visit) {
  char pattern[MAX_PATH];
  if (!joinPath(pattern, sizeof pattern, folder, "*.*")) return;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.cFileName[0] == '.') continue;
    char entry[MAX_PATH];
    if (joinPath(entry, sizeof entry, folder, found.cFileName)) visit(entry, found);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

bool isUninstaller() {
  char ownPath[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, ownPath, MAX_PATH);
  return length > 0 && length < MAX_PATH && isUninstallerPath(ownPath);
}

}  // namespace

bool removeStartMenuFolder(const char* menuFolder) {
  char programs[MAX_PATH], menu[MAX_PATH];
  if (!programsMenuFolder(programs, sizeof programs)) return false;
  if (!joinPath(menu, sizeof menu, programs, menuFolder)) return false;
  forEachEntry(menu, [](const char* entry, const WIN32_FIND_DATAA&) {
    if (!DeleteFileA(entry)) deleteAtRestart(entry, false);
  });
  if (RemoveDirectoryA(menu)) {
    SHChangeNotify(SHCNE_RMDIR, SHCNF_PATHA, menu, nullptr);
    return true;
  }
  deleteAtRestart(menu, true);
  return false;
}

void removeProgramFiles(const char* folder) {
  forEachEntry(folder, [](const char* entry, const WIN32_FIND_DATAA& found) {
    if (!isInstalledFileName(found.cFileName)) return;
    if (!DeleteFileA(entry)) deleteAtRestart(entry, false);
  });
  if (!RemoveDirectoryA(folder)) deleteAtRestart(folder, true);
}

void removeInstallation(const InstallRecord* install) {
  bool uninstaller = isUninstaller();
  if (!uninstaller) {
    // The roll-back of an install undoes what that install changed, and
    // only that: keys, values, shortcuts and files that were there before
    // (an earlier installation's, the user's settings) stay as they were.
    if (install) undoInstall(install->journal);
    return;
  }
  if (MessageBoxA(nullptr, "Do you want to remove program?", setupTitle, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // The folder this process works in cannot be removed while it does. A
  // shortcut's program is started in whatever folder the shell chooses,
  // often the shortcut's own (the Start-menu folder) or the program's:
  // work in the Windows folder, which no removal touches.
  char windows[MAX_PATH];
  UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
  if (length > 0 && length < MAX_PATH) SetCurrentDirectoryA(windows);

  deleteSubkey(HKEY_LOCAL_MACHINE, uninstallRootKey, setupTitle);
  deleteSubkey(HKEY_CURRENT_USER, builderSettingsRootKey, builderSettingsKey);
  RegDeleteKeyA(HKEY_CLASSES_ROOT, historyFileExtension);
  RegFlushKey(HKEY_CLASSES_ROOT);

  removeStartMenuFolder(menuFolderName);

  char own[MAX_PATH];
  if (programFolder(own, sizeof own)) removeProgramFiles(withoutTrailingSeparator(own).c_str());

  MessageBoxA(nullptr, "Uninstall completed!", setupTitle, MB_OK | MB_ICONINFORMATION);
}
