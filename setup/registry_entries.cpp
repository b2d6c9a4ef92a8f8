// Steps 2 and 4 of the install: the uninstall entry and the history file
// type. Keys are created with the class "Data", non-volatile, for writing.
#include "setup/install_paths.h"
#include "setup/install_steps.h"

#include <string>

// Writes the uninstall entry under HKEY_LOCAL_MACHINE and the history file type under
// HKEY_CLASSES_ROOT, both through createKey, which opens a key that already exists as readily as
// it makes a new one. The registry functions return their error instead of setting it, so the
// helpers pass it to SetLastError, where a caller of writeUninstallEntry finds it after a 0.
static HKEY createKey(HKEY root, const char* path) {
  HKEY key = nullptr;
  char keyClass[] = "Data";
  LONG result = RegCreateKeyExA(root, path, 0, keyClass, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(result));
    return nullptr;
  }
  return key;
}

// A string value with its terminating zero counted.
static bool setString(HKEY key, const char* name, const std::string& data) {
  LONG result = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                               static_cast<DWORD>(data.size() + 1));
  if (result != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(result));
  return result == ERROR_SUCCESS;
}

int writeUninstallEntry(const char* name, const char* folder, const char* uninstallerFile, InstallJournal* journal) {
  std::string path = std::string(uninstallRootKey) + "\\" + name;
  noteRegistryValue(journal, HKEY_LOCAL_MACHINE, path.c_str(), "DisplayName");
  noteRegistryValue(journal, HKEY_LOCAL_MACHINE, path.c_str(), "UninstallString");
  HKEY key = createKey(HKEY_LOCAL_MACHINE, path.c_str());
  if (!key) return 0;
  bool written = setString(key, "DisplayName", name) && setString(key, "UninstallString", uninstallCommand(folder, uninstallerFile));
  if (written) RegFlushKey(key);
  DWORD error = GetLastError();
  RegCloseKey(key);
  SetLastError(error);
  return written ? 1 : 0;
}

void registerHistoryFileType(const char* folder, InstallJournal* journal) {
  std::string iconKey = std::string(historyFileClass) + "\\DefaultIcon";
  std::string commandKey = std::string(historyFileClass) + "\\shell\\open\\command";
  noteRegistryValue(journal, HKEY_CLASSES_ROOT, historyFileClass, nullptr);
  noteRegistryValue(journal, HKEY_CLASSES_ROOT, iconKey.c_str(), nullptr);
  noteRegistryValue(journal, HKEY_CLASSES_ROOT, commandKey.c_str(), nullptr);
  noteRegistryValue(journal, HKEY_CLASSES_ROOT, historyFileExtension, nullptr);
  HKEY type = createKey(HKEY_CLASSES_ROOT, historyFileClass);
  if (!type) return;
  std::string icon = historyFileIcon(folder), command = historyFileOpenCommand(folder);
  RegSetValueA(type, nullptr, REG_SZ, historyFileClassName, static_cast<DWORD>(lstrlenA(historyFileClassName)));
  RegSetValueA(type, "DefaultIcon", REG_SZ, icon.c_str(), static_cast<DWORD>(icon.size()));
  RegSetValueA(type, "shell\\open\\command", REG_SZ, command.c_str(), static_cast<DWORD>(command.size()));
  RegCloseKey(type);
  RegSetValueA(HKEY_CLASSES_ROOT, historyFileExtension, REG_SZ, historyFileClass, static_cast<DWORD>(lstrlenA(historyFileClass)));
  RegFlushKey(HKEY_CLASSES_ROOT);
}
