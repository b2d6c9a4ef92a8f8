// Step 3 of the install: a folder in the Programs menu with a shortcut to
// each of the installed files.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "setup/install_paths.h"
#include "setup/install_steps.h"

// Makes the program's folder in the Programs menu and fills it from a table of shortcuts.
// createStartMenuItems gets the menu's location from programsMenuFolder, creates and opens the
// folder, then passes each pair of full paths to createShortcut. It stops at the first failure and
// leaves the shortcuts already made in place.
static bool specialFolderPath(int folderId, char* out) {
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, folderId, &list)) || !list) return false;
  BOOL found = SHGetPathFromIDListA(list, out);
  // The shell allocated the list, and the caller has to free it.
  CoTaskMemFree(list);
  return found && out[0] != '\0';
}

bool programsMenuFolder(char* out, size_t size) {
  char path[MAX_PATH] = {};
  // The menu of all users is preferred, with the current user's as the fallback.
  // removeStartMenuFolder finds its folder through this function too, so a changed order affects
  // removal as well.
  if (!specialFolderPath(CSIDL_COMMON_PROGRAMS, path) && !specialFolderPath(CSIDL_PROGRAMS, path)) return false;
  // A length equal to size is refused because the NUL needs a byte.
  if (std::strlen(path) >= size) return false;
  std::strcpy(out, path);
  return true;
}

int createStartMenuItems(const char* menuFolder, const char* folder, const Shortcut* shortcuts, size_t count,
                         InstallJournal* journal) {
  char programs[MAX_PATH], menu[MAX_PATH];
  if (!programsMenuFolder(programs, sizeof programs)) return 0;
  if (!joinPath(menu, sizeof menu, programs, menuFolder)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  if (!createFolderPath(menu, journal)) return 0;
  ShellExecuteA(nullptr, "open", menu, nullptr, nullptr, SW_SHOWNOACTIVATE);

  for (size_t i = 0; i < count; ++i) {
    const Shortcut& item = shortcuts[i];
    if (!item.target || !item.linkFile || !item.description) return 0;
    char target[MAX_PATH], link[MAX_PATH];
    if (!joinPath(target, sizeof target, folder, item.target) || !joinPath(link, sizeof link, menu, item.linkFile)) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    // A shortcut of that name that was there (an earlier installation's)
    // is set aside for the roll-back.
    if (!noteFileToWrite(journal, link) || !createShortcut(target, link, item.description)) return 0;
    fileWritten(journal);
  }
  return 1;
}
