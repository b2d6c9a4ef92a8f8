#include "history/job_history_win32.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cstring>

#include "builder/file_list.h"
#include "builder/res/resource.h"
#include "common/path.h"
#include "history/history_file.h"

namespace {

// Keeps failure (-1) apart from the end of the file, where ReadFile succeeds with a count of 0.
long readFromHandle(void* context, void* buffer, uint32_t count) {
  DWORD got = 0;
  if (!ReadFile(static_cast<HANDLE>(context), buffer, count, &got, nullptr)) return -1;
  return static_cast<long>(got);
}

bool writeAll(HANDLE file, const void* data, DWORD size) {
  DWORD written = 0;
  return WriteFile(file, data, size, &written, nullptr) && written == size;
}

HANDLE createWithSystem(const char* path) {
  return CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HistoryFileCreator createHistoryFile = createWithSystem;

// Stands for %LOCALAPPDATA% when set (tests); empty: the system's folder.
char userDataFolder[MAX_PATH];

// Whether a new file can be made in `folder`: a probe file under a name
// no history entry has, made the way history files are and removed again.
bool folderTakesNewFiles(const char* folder) {
  char probe[MAX_PATH];
  int length = wsprintfA(probe, "\\~tolvex-probe-%lu-%lu.tmp", GetCurrentProcessId(), GetTickCount());
  bool made = false;
  if (std::strlen(folder) + static_cast<size_t>(length) < sizeof probe) {
    char path[MAX_PATH];
    std::strcpy(path, folder);
    std::strcat(path, probe);
    HANDLE file = createHistoryFile(path);
    made = file != INVALID_HANDLE_VALUE;
    if (made) {
      CloseHandle(file);
      DeleteFileA(path);
    }
  }
  return made;
}

// The history folders: beside the program, then the user's own (when it is
// another one). Returns how many were found.
int historyFolders(char folders[2][MAX_PATH]) {
  // `count` is also the next free slot: if the program's folder is not found, the user's goes into
  // slot 0. The comparison runs only when both slots are filled, and keeps one folder from being
  // listed twice.
  int count = 0;
  if (historyFolder(folders[count])) ++count;
  if (userHistoryFolder(folders[count]) && !(count == 1 && lstrcmpiA(folders[0], folders[1]) == 0)) ++count;
  return count;
}

// Calls `take(folder, name)` for each history entry of the two folders, in
// the order the directory search returns them, until it returns false.
template <typename Take>
void forEachHistoryEntry(Take take) {
  char folders[2][MAX_PATH];
  int count = historyFolders(folders);
  for (int i = 0; i < count; ++i) {
    char pattern[MAX_PATH];
    // The pattern adds six characters and a terminator, so the longest folder that fits has 253:
    // 253 + 6 = 259, below 260.
    if (std::strlen(folders[i]) + 6 >= sizeof pattern) continue;
    std::strcpy(pattern, folders[i]);
    std::strcat(pattern, "\\*.tlh");
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    bool more = true;
    do {
      // In a do-while, `continue` jumps to the condition, so a skipped entry still advances the
      // search; `more` stays true from before.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      if (!isHistoryEntryName(found.cFileName)) continue;
      more = take(folders[i], found.cFileName);
    } while (more && FindNextFileA(search, &found));
    FindClose(search);
    if (!more) return;
  }
}

// The history path for `jobName` in the folder `base` + "History", with the
// folders made as needed. False when it does not fit.
bool prepareHistoryPath(const char* base, const char* jobName, char path[pathWidth]) {
  if (!composeHistoryPath(base, jobName, path)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  // The results of CreateDirectoryA are ignored: a folder that could not be made shows up when the
  // file in it cannot be created. The parent must come first, since CreateDirectoryA makes one
  // level at a time.
  char folder[MAX_PATH];
  lstrcpynA(folder, base, sizeof folder);
  CreateDirectoryA(folder, nullptr);  // the user folder's "Tolvex"; an existing one is fine
  if (std::strlen(folder) + sizeof historyFolderName <= sizeof folder) {
    std::strcat(folder, historyFolderName);
    CreateDirectoryA(folder, nullptr);
  }
  return true;
}

}  // namespace

void setUserDataFolder(const char* folder) {
  lstrcpynA(userDataFolder, folder ? folder : "", sizeof userDataFolder);
}

void setHistoryFileCreator(HistoryFileCreator creator) {
  createHistoryFile = creator ? creator : createWithSystem;
}

int saveJobHistory(AppState* app, const char* path) {
  HANDLE file = createHistoryFile(path);
  if (file == INVALID_HANDLE_VALUE) return 0;
  int rows = fileListCount(app->filesPage);
  uint8_t header[historyHeaderSize];
  encodeHistoryHeader(app->job, GetTickCount(), static_cast<uint32_t>(rows), header);
  bool ok = writeAll(file, header, sizeof header);
  for (int row = 0; ok && row < rows; ++row) {
    // A row without an entry is written as a zeroed record, so the number of records still matches
    // the count already in the header.
    FileEntry empty = {};
    const FileEntry* entry = fileListEntry(app->filesPage, row);
    uint8_t record[historyRecordSize];
    encodeHistoryRecord(entry ? *entry : empty, record);
    ok = writeAll(file, record, sizeof record);
  }
  // Closed before the delete below, because createWithSystem opens the file without sharing and
  // Windows would refuse to delete it while it is open.
  CloseHandle(file);
  if (!ok) {
    DWORD error = GetLastError();
    DeleteFileA(path);
    SetLastError(error);  // the caller's report names the write failure
  }
  return ok ? 1 : 0;
}

int loadJobHistory(AppState* app, const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  HistoryReader reader = {readFromHandle, file};
  PackageJob loaded;
  if (!readHistoryHeader(reader, &loaded)) {
    CloseHandle(file);
    return 0;
  }
  HWND page = app->filesPage;
  clearFileList(page);
  // Unsigned on purpose: a stored count of FF FF FF FF becomes 4294967295 and the loop fails when
  // the records run out. As a signed -1 it would read nothing and count as success.
  uint32_t count = static_cast<uint32_t>(loaded.fileCount);
  uint32_t read = 0;
  FileEntry entry;
  while (read < count && readHistoryRecord(reader, &entry)) {
    // `read` counts records, not rows: a path the list refuses, such as a file that is gone, does
    // not make the load fail.
    addFileToList(page, entry.path);
    ++read;
  }
  CloseHandle(file);
  if (read < count) {
    clearFileList(page);
    return 0;
  }
  SetDlgItemTextA(page, IDC_FILES_PACKAGE_NAME, loaded.packageFile);
  if (app->crypto.available == 1) {
    CheckDlgButton(page, IDC_FILES_ENCRYPT, loaded.encrypt ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextA(page, IDC_FILES_PASSWORD, loaded.password);
    EnableWindow(GetDlgItem(page, IDC_FILES_PASSWORD), loaded.encrypt != 0);
  }
  app->job = loaded;
  return 1;
}

bool historyFolder(char out[MAX_PATH]) {
  size_t length = programFolder(out, MAX_PATH);
  if (length == 0 || length + sizeof historyFolderName > MAX_PATH) return false;
  std::strcat(out, historyFolderName);
  return true;
}

bool userHistoryFolder(char out[MAX_PATH]) {
  char local[MAX_PATH];
  if (userDataFolder[0])
    lstrcpynA(local, userDataFolder, sizeof local);
  else if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local)))
    return false;
  size_t length = std::strlen(local);
  const char tail[] = "\\Tolvex\\";
  if (length + sizeof tail + sizeof historyFolderName > MAX_PATH) return false;
  std::strcpy(out, local);
  std::strcat(out, tail);
  std::strcat(out, historyFolderName);
  return true;
}

int saveJobHistoryNamed(AppState* app, const char* jobName, char tried[pathWidth]) {
  char base[MAX_PATH];
  char* path = tried;
  path[0] = '\0';
  if (!programFolder(base, sizeof base)) return 0;
  if (prepareHistoryPath(base, jobName, path)) {
    lstrcpynA(app->settings->historyFile, path, sizeof app->settings->historyFile);
    if (saveJobHistory(app, path)) return 1;
    // A folder that takes new files: the job's own file could not be
    // written (read-only, held open), and that failure is reported.
    DWORD error = GetLastError();
    char folder[MAX_PATH];
    bool writable = historyFolder(folder) && folderTakesNewFiles(folder);
    SetLastError(error);
    if (writable) return 0;
  }
  // The program folder may be one the user cannot write (Program Files
  // without elevation): the user's own folder takes the job then.
  DWORD error = GetLastError();
  char user[MAX_PATH];
  if (!userHistoryFolder(user)) {
    SetLastError(error);
    return 0;
  }
  user[std::strlen(user) - (sizeof historyFolderName - 1)] = '\0';  // "...\Tolvex\"
  char fallback[pathWidth];
  if (!prepareHistoryPath(user, jobName, fallback)) return 0;
  lstrcpynA(path, fallback, pathWidth);
  lstrcpynA(app->settings->historyFile, path, sizeof app->settings->historyFile);
  return saveJobHistory(app, path);
}

int historyMenuEntries(HMENU menu) {
  int added = 0;
  forEachHistoryEntry([&](const char*, const char* name) {
    char title[MAX_PATH];
    historyEntryTitle(name, title, sizeof title);
    AppendMenuA(menu, MF_STRING, IDM_FIRST_HISTORY + added, title);
    ++added;
    return true;
  });
  // The placeholder has the same command as the first added entry. Removal by command takes the
  // first match, which is the placeholder because the entries were appended after it.
  if (added > 0) RemoveMenu(menu, IDM_FIRST_HISTORY, MF_BYCOMMAND);
  return added;
}

bool historyEntryPath(int index, char out[MAX_PATH]) {
  bool found = false;
  int seen = 0;
  forEachHistoryEntry([&](const char* folder, const char* name) {
    // For index 1 the first entry compares 0 < 1 and is passed over; the second compares 1 < 1 and
    // is taken.
    if (seen++ < index) return true;
    if (std::strlen(folder) + 1 + std::strlen(name) < MAX_PATH) {
      std::strcpy(out, folder);
      std::strcat(out, "\\");
      std::strcat(out, name);
      found = true;
    }
    return false;
  });
  return found;
}

void deleteHistoryFile(const char* path) {
  if (!path[0]) return;
  const char* name = fileNamePart(path);
  size_t nameLength = std::strlen(name);
  if (!isHistoryEntryName(name) || lstrcmpiA(name + nameLength - 4, historyExtension) != 0) return;
  char folders[2][MAX_PATH];
  int count = historyFolders(folders);
  for (int i = 0; i < count; ++i) {
    size_t folderLength = std::strlen(folders[i]);
    // For "C:\App\History\a.tlh" the folder has 14 characters and the name starts at 15; a file in
    // a subfolder starts later and is refused. This length test comes first, so the comparison
    // never reads beyond `path`.
    bool inFolder = static_cast<size_t>(name - path) == folderLength + 1 &&
                    CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, path, static_cast<int>(folderLength),
                                   folders[i], static_cast<int>(folderLength)) == CSTR_EQUAL;
    if (inFolder) {
      DeleteFileA(path);
      return;
    }
  }
}
