#include "builder/file_list.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "builder/page_rules.h"
#include "builder/res/resource.h"
#include "builder/wizard_frame.h"
#include "common/report_error_win32.h"
#include "package/format_size.h"

namespace {

HWND listOf(HWND filesPage) {
  return GetDlgItem(filesPage, IDC_FILES_LIST);
}

// The message takes the row as its own parameter and reads only the column and text from the item,
// so casting away const is harmless.
void setSubItem(HWND list, int row, int column, const char* text) {
  LVITEMA item = {};
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text);
  SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
}

// Scans every row and compares the whole stored path, so C:\A.TXT matches c:\a.txt, but another
// spelling of the same file, such as its short name, does not.
bool listed(HWND list, const char* path) {
  int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) continue;
    const FileEntry* entry = reinterpret_cast<const FileEntry*>(item.lParam);
    if (entry && lstrcmpiA(entry->path, path) == 0) return true;
  }
  return false;
}

}  // namespace

void addFileToList(HWND filesPage, const char* path) {
  HWND list = listOf(filesPage);
  // A file that is gone (a history job's file deleted since) is reported
  // like one that cannot be opened; the shell below would fail on it and
  // drop it without a word.
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    reportError(filesPage, "Error opening file %s", path);
    return;
  }
  // Folders are refused by what the file system says: the shell also calls
  // some files (archives it can browse) folders.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return;
  SHFILEINFOA info = {};
  HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SHGetFileInfoA(
      path, 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_DISPLAYNAME | SHGFI_ATTRIBUTES));
  if (!images) return;
  SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));

  FileEntry* entry = static_cast<FileEntry*>(LocalAlloc(LPTR, sizeof(FileEntry)));
  if (!entry) return;
  lstrcpynA(entry->path, path, sizeof entry->path);
  entry->iconIndex = info.iIcon;
  if (listed(list, entry->path)) {
    LocalFree(entry);
    return;
  }

  HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    reportError(filesPage, "Error opening file %s", path);
    LocalFree(entry);
    return;
  }
  entry->size = GetFileSize(file, nullptr);
  FILETIME written = {};
  GetFileTime(file, nullptr, nullptr, &written);
  entry->lastWriteTime.lowDateTime = written.dwLowDateTime;
  entry->lastWriteTime.highDateTime = written.dwHighDateTime;
  CloseHandle(file);

  LVITEMA item = {};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  item.iItem = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = info.szDisplayName;
  item.iImage = entry->iconIndex;
  item.lParam = reinterpret_cast<LPARAM>(entry);
  int row = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  if (row < 0) {
    LocalFree(entry);
    return;
  }
  char size[16];
  formatSize(entry->size, size);
  setSubItem(list, row, 1, size);
  // The Size column grows to its widest value, so no size is cut short.
  int needed = listCellWidth(list, size);
  if (needed > SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0)) SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, needed);
  FILETIME local;
  SYSTEMTIME time;
  char when[32];
  if (FileTimeToLocalFileTime(&written, &local) && FileTimeToSystemTime(&local, &time)) {
    std::snprintf(when, sizeof when, "%02d/%02d/%02d %02d:%02d", time.wMonth, time.wDay, time.wYear % 100,
                  time.wHour, time.wMinute);
    setSubItem(list, row, 2, when);
  }
  updateFilesButtons(filesPage);
}

int fileListCount(HWND filesPage) {
  return static_cast<int>(SendMessageA(listOf(filesPage), LVM_GETITEMCOUNT, 0, 0));
}

bool filesPageNextAllowed(HWND filesPage) {
  return filesNextAllowed(GetWindowTextLengthA(GetDlgItem(filesPage, IDC_FILES_PACKAGE_NAME)), fileListCount(filesPage),
                          IsDlgButtonChecked(filesPage, IDC_FILES_ENCRYPT) == BST_CHECKED,
                          GetWindowTextLengthA(GetDlgItem(filesPage, IDC_FILES_PASSWORD)));
}

void updateFilesButtons(HWND filesPage) {
  postWizardButtons(filesPage, filesPageNextAllowed(filesPage) ? buttonsBackNext : buttonsBack);
}

// The pointer is borrowed and is valid only until the row is deleted.
FileEntry* fileListEntry(HWND filesPage, int row) {
  LVITEMA item = {};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (!SendMessageA(listOf(filesPage), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  return reinterpret_cast<FileEntry*>(item.lParam);
}

// The buffer is emptied first, so a row that does not exist gives an empty string; `size` must be
// at least 1.
void fileListRowText(HWND filesPage, int row, char* out, int size) {
  out[0] = '\0';
  LVITEMA item = {};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.pszText = out;
  item.cchTextMax = size;
  SendMessageA(listOf(filesPage), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void clearFileList(HWND filesPage) {
  SendMessageA(listOf(filesPage), LVM_DELETEALLITEMS, 0, 0);
}

int listCellWidth(HWND list, const char* text) {
  constexpr int cellMargins = 16;
  return static_cast<int>(SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(text))) + cellMargins;
}

void freeDeletedEntry(const NMLISTVIEW* item) {
  if (item->lParam) LocalFree(reinterpret_cast<HLOCAL>(item->lParam));
}
