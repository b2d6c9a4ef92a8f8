#include "history/job_history_win32.h"

#include <commctrl.h>

#include <cstring>

#include "builder/file_list.h"
#include "builder/res/resource.h"
#include "common/path.h"
#include "history/history_file.h"

namespace {

long readFromHandle(void* context, void* buffer, uint32_t count) {
  DWORD got = 0;
  if (!ReadFile(static_cast<HANDLE>(context), buffer, count, &got, nullptr)) return -1;
  return static_cast<long>(got);
}

bool writeAll(HANDLE file, const void* data, DWORD size) {
  DWORD written = 0;
  return WriteFile(file, data, size, &written, nullptr) && written == size;
}

// Calls `take(name)` for each history entry of the folder, in the order the
// directory search returns them, until it returns false.
template <typename Take>
void forEachHistoryEntry(Take take) {
  char pattern[MAX_PATH];
  if (!historyFolder(pattern) || std::strlen(pattern) + 6 >= sizeof pattern) return;
  std::strcat(pattern, "\\*.tlh");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!isHistoryEntryName(found.cFileName)) continue;
    if (!take(found.cFileName)) break;
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

}  // namespace

int saveJobHistory(AppState* app, const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  int rows = fileListCount(app->filesPage);
  uint8_t header[historyHeaderSize];
  encodeHistoryHeader(app->job, GetTickCount(), static_cast<uint32_t>(rows), header);
  bool ok = writeAll(file, header, sizeof header);
  for (int row = 0; ok && row < rows; ++row) {
    FileEntry empty = {};
    const FileEntry* entry = fileListEntry(app->filesPage, row);
    uint8_t record[historyRecordSize];
    encodeHistoryRecord(entry ? *entry : empty, record);
    ok = writeAll(file, record, sizeof record);
  }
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
  uint32_t count = static_cast<uint32_t>(loaded.fileCount);
  uint32_t read = 0;
  FileEntry entry;
  while (read < count && readHistoryRecord(reader, &entry)) {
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

int historyMenuEntries(HMENU menu) {
  int added = 0;
  forEachHistoryEntry([&](const char* name) {
    char title[MAX_PATH];
    historyEntryTitle(name, title, sizeof title);
    AppendMenuA(menu, MF_STRING, IDM_FIRST_HISTORY + added, title);
    ++added;
    return true;
  });
  if (added > 0) RemoveMenu(menu, IDM_FIRST_HISTORY, MF_BYCOMMAND);
  return added;
}

bool historyEntryPath(int index, char out[MAX_PATH]) {
  bool found = false;
  int seen = 0;
  forEachHistoryEntry([&](const char* name) {
    if (seen++ < index) return true;
    if (historyFolder(out) && std::strlen(out) + 1 + std::strlen(name) < MAX_PATH) {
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
  char folder[MAX_PATH];
  if (!historyFolder(folder)) return;
  size_t folderLength = std::strlen(folder);
  const char* name = fileNamePart(path);
  bool inFolder = static_cast<size_t>(name - path) == folderLength + 1 &&
                  CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, path, static_cast<int>(folderLength),
                                 folder, static_cast<int>(folderLength)) == CSTR_EQUAL;
  size_t nameLength = std::strlen(name);
  bool historyName = isHistoryEntryName(name) && lstrcmpiA(name + nameLength - 4, historyExtension) == 0;
  if (inFolder && historyName) DeleteFileA(path);
}
