// What an install changed, noted just before each change, so that its
// roll-back puts back what was there and takes away only what it made: a
// file it replaces is set aside under a temporary name in its folder, a
// registry value is read before it is written, and the folders and keys it
// creates are listed. A finished install drops the set-aside files.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct InstallJournal {
  struct File {
    std::string path;
    std::string aside;  // where the file that was there waits; empty: there was none
    bool written;       // the install put a file of its own at `path`
  };
  struct Value {
    HKEY root;
    std::string key;
    std::string name;  // empty: the key's default value
    bool existed;
    DWORD type;
    std::vector<BYTE> data;
  };
  struct Key {
    HKEY root;
    std::string path;
  };
  std::vector<std::string> folders;  // made by the install, in the order made
  std::vector<File> files;
  std::vector<Key> keys;  // created by the install, parents first
  std::vector<Value> values;
};

// Sets the file at `path` aside, if there is one, and notes the path as one
// the install is about to write; mark it with fileWritten once written.
// False, with the system's error, when a file there cannot be set aside
// (held open, say): it would not have been replaced either.
bool noteFileToWrite(InstallJournal* journal, const char* path);
void fileWritten(InstallJournal* journal);

// Notes the levels of `root`\`key` that do not exist yet, and the value
// `name` (null or empty: the default value) as it stands, before the
// install creates the key and writes the value.
void noteRegistryValue(InstallJournal* journal, HKEY root, const char* key, const char* name);

// The roll-back: values put back as they were, created keys deleted,
// set-aside files put back, written ones deleted, created folders removed
// (or left for the next start of Windows when they cannot go now).
void undoInstall(const InstallJournal& journal);
// After a finished install: the set-aside files go (or are left for the
// next start of Windows when still in use).
void dropSetAsideFiles(const InstallJournal& journal);
