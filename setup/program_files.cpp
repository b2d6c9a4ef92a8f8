// Step 1 of the install: the target folder and the files copied into it.
#include <shlobj.h>

#include "common/path.h"
#include "setup/install_paths.h"
#include "setup/install_steps.h"

int createFolderPath(const char* path, InstallJournal* journal) {
  for (const std::string& folder : folderCreationSteps(path)) {
    if (CreateDirectoryA(folder.c_str(), nullptr)) {
      if (journal) journal->folders.push_back(folder);
      continue;
    }
    DWORD error = GetLastError();
    // An existing folder is what we want; a drive root refuses with
    // "access denied" and the walk goes on below it.
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) continue;
    return 0;
  }
  SHChangeNotify(SHCNE_MKDIR, SHCNF_PATHA, path, nullptr);
  return 1;
}

// A file of the same name in the folder is set aside first, for the
// roll-back to put back.
static int copyInto(const char* source, const char* folder, const char* name, InstallJournal* journal) {
  char target[MAX_PATH];
  if (!joinPath(target, sizeof target, folder, name)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  if (GetFileAttributesA(source) == INVALID_FILE_ATTRIBUTES) return 0;
  if (!noteFileToWrite(journal, target) || !CopyFileA(source, target, FALSE)) return 0;
  fileWritten(journal);
  SHChangeNotify(SHCNE_CREATE, SHCNF_PATHA, target, nullptr);
  return 1;
}

// True when both paths name the same folder.
static bool sameFolder(const char* a, const char* b) {
  char fullA[MAX_PATH], fullB[MAX_PATH];
  DWORD lengthA = GetFullPathNameA(a, MAX_PATH, fullA, nullptr);
  DWORD lengthB = GetFullPathNameA(b, MAX_PATH, fullB, nullptr);
  if (lengthA == 0 || lengthA >= MAX_PATH || lengthB == 0 || lengthB >= MAX_PATH) return false;
  return lstrcmpiA(withoutTrailingSeparator(fullA).c_str(), withoutTrailingSeparator(fullB).c_str()) == 0;
}

int copyProgramFiles(InstallRecord* record, const char* const* list, size_t count, const char* uninstallerFile) {
  const char* folder = record->folder;
  InstallJournal* journal = &record->journal;
  if (!createFolderPath(folder, journal)) return 0;
  char ownFolder[MAX_PATH], source[MAX_PATH];
  if (!programFolder(ownFolder, sizeof ownFolder)) return 0;
  // Installing into the setup program's own folder: the files are in place
  // already. A copy onto itself would fail; nothing is copied, so nothing
  // is noted for the roll-back.
  bool inPlace = sameFolder(folder, ownFolder);
  for (size_t i = 0; i < count; ++i) {
    if (!joinPath(source, sizeof source, ownFolder, list[i])) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    if (inPlace) {
      if (GetFileAttributesA(source) == INVALID_FILE_ATTRIBUTES) return 0;
      continue;
    }
    if (!copyInto(source, folder, list[i], journal)) return 0;
  }
  DWORD length = GetModuleFileNameA(nullptr, source, sizeof source);
  if (length == 0 || length >= sizeof source) return 0;
  return copyInto(source, folder, uninstallerFile, journal);
}
