// Scheduling deletions for the next start of Windows.
#include "setup/delete_at_restart.h"

#include <string>

#include "setup/wininit_edit.h"

// False does not mean that nothing was scheduled: it is also returned after an entry went into
// WININIT.INI, whose outcome is not reported.
bool deleteAtRestart(const char* path, bool isFolder) {
  HMODULE library = nullptr;
  MoveFileExFn moveFileEx = lookupDelayedMove(&library);
  bool accepted = moveFileEx && moveFileEx(path, nullptr, MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT);
  // Freed only after the call, since the function pointer belongs to this library.
  if (library) FreeLibrary(library);
  if (accepted) return true;
  appendWininitEntry(path, isFolder ? "DIRNUL" : "NUL");
  return false;
}

void appendWininitEntry(const char* path, const char* left) {
  char ini[MAX_PATH];
  UINT length = GetWindowsDirectoryA(ini, MAX_PATH);
  // The sizeof counts the separator and the final null, 13 bytes, so a folder of up to 247
  // characters fits. A larger length returned for a too small buffer is refused here too.
  if (length == 0 || length + sizeof "\\WININIT.INI" > MAX_PATH) return;
  // A Windows folder that is a drive root already ends in a separator.
  if (ini[length - 1] != '\\') ini[length++] = '\\';
  lstrcpyA(ini + length, "WININIT.INI");
  appendWininitEntryTo(ini, path, left);
}

void appendWininitEntryTo(const char* iniPath, const char* path, const char* left) {
  HANDLE file = CreateFileA(iniPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;

  // The whole file is read, so that the entry can go into its "[Rename]"
  // section without losing a line of what is there.
  const DWORD largest = 1 << 20;
  DWORD size = GetFileSize(file, nullptr);
  std::string existing;
  bool readable = size != INVALID_FILE_SIZE && size <= largest;
  // A new or empty file skips the read and still counts as readable, with empty text to add to.
  if (readable && size > 0) {
    existing.resize(size);
    DWORD got = 0;
    readable = ReadFile(file, &existing[0], size, &got, nullptr) && got == size;
  }
  if (readable) {
    char shortPath[MAX_PATH];
    DWORD shortLength = GetShortPathNameA(path, shortPath, MAX_PATH);
    // The short form cannot be had for a path that does not exist, so the path is then used as
    // given.
    if (shortLength == 0 || shortLength >= MAX_PATH) lstrcpynA(shortPath, path, MAX_PATH);
    CharToOemA(shortPath, shortPath);

    WininitEdit edit = addRenameEntry(existing, left, shortPath);
    // Only what follows the unchanged beginning is written.
    DWORD tailSize = static_cast<DWORD>(edit.text.size() - edit.unchangedBytes);
    DWORD written = 0;
    // The file is cut at the new end only after the tail was written, so that no old bytes remain
    // behind a shorter text.
    if (SetFilePointer(file, static_cast<LONG>(edit.unchangedBytes), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
        WriteFile(file, edit.text.data() + edit.unchangedBytes, tailSize, &written, nullptr))
      SetEndOfFile(file);
  }
  CloseHandle(file);
}
