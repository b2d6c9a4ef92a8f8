// The install's journal of changes and its two endings: the roll-back and
// the clean-up after a finished install.
#include "setup/install_journal.h"

#include <shlobj.h>

#include "setup/delete_at_restart.h"
#include "setup/install_paths.h"

namespace {

bool fileExists(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool keyExists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// True when `path` is one of the keys the install created, or below one.
bool inCreatedKey(const InstallJournal& journal, HKEY root, const std::string& path) {
  for (const InstallJournal::Key& key : journal.keys) {
    if (key.root != root || path.size() < key.path.size()) continue;
    if (CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, path.c_str(), static_cast<int>(key.path.size()),
                       key.path.c_str(), static_cast<int>(key.path.size())) != CSTR_EQUAL)
      continue;
    if (path.size() == key.path.size() || path[key.path.size()] == '\\') return true;
  }
  return false;
}

void putValueBack(const InstallJournal::Value& value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(value.root, value.key.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  const char* name = value.name.empty() ? nullptr : value.name.c_str();
  if (value.existed)
    RegSetValueExA(key, name, 0, value.type, value.data.empty() ? nullptr : value.data.data(),
                   static_cast<DWORD>(value.data.size()));
  else
    RegDeleteValueA(key, name);
  RegFlushKey(key);
  RegCloseKey(key);
}

void putFileBack(const InstallJournal::File& file) {
  if (!file.aside.empty()) {
    // The file that was there takes its place again; should that fail, it
    // stays where it waits rather than being lost.
    if (MoveFileExA(file.aside.c_str(), file.path.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
    if (file.written && DeleteFileA(file.path.c_str())) MoveFileExA(file.aside.c_str(), file.path.c_str(), 0);
    return;
  }
  if (file.written && !DeleteFileA(file.path.c_str())) deleteAtRestart(file.path.c_str(), false);
}

}  // namespace

bool noteFileToWrite(InstallJournal* journal, const char* path) {
  InstallJournal::File file{path, std::string(), false};
  if (fileExists(path)) {
    std::string folder = parentFolder(path);
    char aside[MAX_PATH];
    // A new empty file of a unique name, which the set-aside file replaces.
    if (folder.empty() || !GetTempFileNameA(folder.c_str(), "tvx", 0, aside)) return false;
    if (!MoveFileExA(path, aside, MOVEFILE_REPLACE_EXISTING)) {
      DWORD error = GetLastError();
      DeleteFileA(aside);
      SetLastError(error);
      return false;
    }
    file.aside = aside;
  }
  journal->files.push_back(file);
  return true;
}

void fileWritten(InstallJournal* journal) {
  if (!journal->files.empty()) journal->files.back().written = true;
}

void noteRegistryValue(InstallJournal* journal, HKEY root, const char* key, const char* name) {
  DWORD error = GetLastError();
  std::string path(key);
  for (size_t at = 0; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '\\') continue;
    std::string level = path.substr(0, at);
    bool known = inCreatedKey(*journal, root, level);
    if (!level.empty() && !known && !keyExists(root, level)) journal->keys.push_back({root, level});
  }
  InstallJournal::Value value{root, path, name ? name : "", false, REG_NONE, {}};
  if (!inCreatedKey(*journal, root, path)) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &opened) == ERROR_SUCCESS) {
      DWORD size = 0;
      const char* valueName = value.name.empty() ? nullptr : value.name.c_str();
      if (RegQueryValueExA(opened, valueName, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.resize(size);
        value.existed = RegQueryValueExA(opened, valueName, nullptr, &value.type,
                                         size ? value.data.data() : nullptr, &size) == ERROR_SUCCESS;
        value.data.resize(size);
      }
      RegCloseKey(opened);
    }
    journal->values.push_back(value);
  }
  SetLastError(error);
}

void undoInstall(const InstallJournal& journal) {
  for (auto value = journal.values.rbegin(); value != journal.values.rend(); ++value) putValueBack(*value);
  for (auto key = journal.keys.rbegin(); key != journal.keys.rend(); ++key) {
    RegDeleteKeyA(key->root, key->path.c_str());
    RegFlushKey(key->root);
  }
  for (auto file = journal.files.rbegin(); file != journal.files.rend(); ++file) putFileBack(*file);
  for (auto folder = journal.folders.rbegin(); folder != journal.folders.rend(); ++folder) {
    if (RemoveDirectoryA(folder->c_str()))
      SHChangeNotify(SHCNE_RMDIR, SHCNF_PATHA, folder->c_str(), nullptr);
    else
      deleteAtRestart(folder->c_str(), true);
  }
}

void dropSetAsideFiles(const InstallJournal& journal) {
  for (const InstallJournal::File& file : journal.files) {
    if (!file.aside.empty() && !DeleteFileA(file.aside.c_str())) deleteAtRestart(file.aside.c_str(), false);
  }
}
