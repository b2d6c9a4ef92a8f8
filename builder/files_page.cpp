// The Files page (template 106): package name, the file list, encryption,
// and the history menu.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "builder/control_keys.h"
#include "builder/file_list.h"
#include "builder/page_rules.h"
#include "builder/pages.h"
#include "builder/res/resource.h"
#include "builder/wizard_frame.h"
#include "common/path.h"
#include "common/report_error_win32.h"
#include "history/job_history_win32.h"

namespace {

// Has to hold the folder and all names of one multiple selection; when they do not fit, the dialog
// fails and nothing is added.
constexpr DWORD addBufferSize = 61440;

// Posted to the page after a job was loaded that asks for encryption but
// has no password: its field takes the focus once the page is shown.
constexpr UINT focusPasswordMessage = WM_APP + 2;
constexpr UINT_PTR limitTipTimer = 1;
const char limitTipProperty[] = "TolvexPasswordLimitTip";
const char passwordLimitText[] = "The password takes at most 63 characters.";

bool nextAllowedFromField(HWND field) {
  return filesPageNextAllowed(GetParent(field));
}

// A loaded job that asks for encryption comes back without its password
// (history files never hold one): Next stays off until it is typed, and
// the field is where the user is taken.
void afterJobLoaded(HWND page) {
  updateFilesButtons(page);
  if (IsDlgButtonChecked(page, IDC_FILES_ENCRYPT) == BST_CHECKED &&
      GetWindowTextLengthA(GetDlgItem(page, IDC_FILES_PASSWORD)) == 0)
    PostMessageA(page, focusPasswordMessage, 0, 0);
}

// A balloon under the password field when a typed or pasted password ran
// into the field's limit; it goes after a few seconds or with the focus.
void showPasswordLimit(HWND page) {
  HWND field = GetDlgItem(page, IDC_FILES_PASSWORD);
  TOOLINFOA tool = {};
  tool.cbSize = TTTOOLINFOA_V2_SIZE;
  tool.uFlags = TTF_TRACK | TTF_IDISHWND | TTF_ABSOLUTE;
  tool.hwnd = page;
  tool.uId = reinterpret_cast<UINT_PTR>(field);
  tool.lpszText = const_cast<char*>(passwordLimitText);
  HWND tip = static_cast<HWND>(GetPropA(page, limitTipProperty));
  if (!tip) {
    tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_BALLOON | TTS_NOPREFIX | TTS_ALWAYSTIP,
                          0, 0, 0, 0, page, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!tip || !SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool))) {
      if (tip) DestroyWindow(tip);
      MessageBeep(MB_OK);
      return;
    }
    SetPropA(page, limitTipProperty, tip);
  }
  RECT area;
  GetWindowRect(field, &area);
  SendMessageA(tip, TTM_TRACKPOSITION, 0, MAKELPARAM((area.left + area.right) / 2, area.bottom));
  SendMessageA(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  SetTimer(page, limitTipTimer, 4000, nullptr);
}

void hidePasswordLimit(HWND page) {
  KillTimer(page, limitTipTimer);
  HWND tip = static_cast<HWND>(GetPropA(page, limitTipProperty));
  if (!tip) return;
  TOOLINFOA tool = {};
  tool.cbSize = TTTOOLINFOA_V2_SIZE;
  tool.hwnd = page;
  tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(page, IDC_FILES_PASSWORD));
  SendMessageA(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

// The Time column is made wide enough for the longest date and time it
// shows in the list's own font (90 pixels cut the minutes off under the
// font that stands in for MS Sans Serif), never narrower than `least`.
int timeColumnWidth(HWND list, int least) {
  // Two digits are never wider than "00" in the fonts in use, but '/' and
  // ':' differ: the widest digit is taken for each of the ten.
  int widest = 0;
  for (char digit = '0'; digit <= '9'; ++digit) {
    char pair[3] = {digit, digit, '\0'};
    int width = static_cast<int>(SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(pair)));
    if (width > widest) widest = width;
  }
  int needed = 5 * widest + listCellWidth(list, "// :");
  return needed > least ? needed : least;
}

void loadStartJob(HWND page, AppState* app) {
  const char* argument = commandLinePath();
  if (argument) {
    if (loadJobHistory(app, argument)) {
      char path[MAX_PATH];
      if (historyFolder(path) && std::strlen(path) + 1 + std::strlen(fileNamePart(argument)) < sizeof path) {
        std::strcat(path, "\\");
        std::strcat(path, fileNamePart(argument));
        lstrcpynA(app->settings->historyFile, path, sizeof app->settings->historyFile);
      }
    } else {
      reportError(page, "Error loading history file %s", argument);
    }
  } else if (!loadJobHistory(app, app->settings->historyFile)) {
    deleteHistoryFile(app->settings->historyFile);
  }
  afterJobLoaded(page);
}

// The order matters: the page state and app->filesPage are set first because loadJobHistory is
// given only the record, and the columns and field limits are in place before a start job is
// loaded.
BOOL onInitDialog(HWND page, LPARAM lParam) {
  AppState* app = attachPageState(page, lParam);
  app->filesPage = page;
  // With no Welcome page recorded, this page adjusts the wizard frame itself.
  if (!app->welcomePage) adjustWizardFrame(page);

  HWND list = GetDlgItem(page, IDC_FILES_LIST);
  struct Column {
    const char* title;
    int width;
  } const columns[] = {{"File", 100}, {"Size", 65}, {"Time", 90}};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = i == 2 ? timeColumnWidth(list, columns[i].width) : columns[i].width;
    column.pszText = const_cast<char*>(columns[i].title);
    column.iSubItem = i;
    SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
  }
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  HANDLE arrow = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_MENU_ARROW), IMAGE_ICON, 16, 16, 0);
  SendDlgItemMessageA(page, IDC_FILES_HISTORY_BUTTON, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(arrow));
  // The limit counts characters without the terminator, hence one less than the buffer width.
  SendDlgItemMessageA(page, IDC_FILES_PACKAGE_NAME, EM_LIMITTEXT, pathWidth - 1, 0);
  SendDlgItemMessageA(page, IDC_FILES_PASSWORD, EM_LIMITTEXT, passwordWidth - 1, 0);
  // The password field is not enabled here; it follows the Encrypt box in onCommand.
  if (app->crypto.available) {
    EnableWindow(GetDlgItem(page, IDC_FILES_ENCRYPT), TRUE);
    EnableWindow(GetDlgItem(page, IDC_FILES_PASSWORD_LABEL), TRUE);
  }

  // While Next is off, the wizard's default button is Back: Enter in the
  // fields would leave the page.
  takeEnterUnless(GetDlgItem(page, IDC_FILES_PACKAGE_NAME), nextAllowedFromField);
  takeEnterUnless(GetDlgItem(page, IDC_FILES_PASSWORD), nextAllowedFromField);

  // Must come before loadStartJob, or it would wipe the job just loaded.
  std::memset(&app->job, 0, sizeof app->job);
  loadStartJob(page, app);
  DragAcceptFiles(page, TRUE);
  return TRUE;
}

// Copies the fields into the job when the user leaves the page. The files are not copied, as they
// stay in the list control. A name that completePackageName changes is written back, so the field
// shows what the job holds.
void onWizardNext(HWND page, AppState* app) {
  char name[pathWidth];
  GetDlgItemTextA(page, IDC_FILES_PACKAGE_NAME, name, sizeof name);
  if (completePackageName(name, sizeof name)) SetDlgItemTextA(page, IDC_FILES_PACKAGE_NAME, name);
  std::memcpy(app->job.packageFile, name, sizeof name);
  GetDlgItemTextA(page, IDC_FILES_PASSWORD, app->job.password, sizeof app->job.password);
  app->job.encrypt = IsDlgButtonChecked(page, IDC_FILES_ENCRYPT) == BST_CHECKED ? 1 : 0;
}

void onAdd(HWND page, AppState* app) {
  // The zeroed memory matters: the dialog takes text already in the buffer as the initial file
  // name.
  char* buffer = static_cast<char*>(LocalAlloc(LPTR, addBufferSize));
  if (!buffer) return;
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = page;
  dialog.lpstrFilter = "All Files (*.*)\0*.*\0";
  dialog.lpstrFile = buffer;
  dialog.nMaxFile = addBufferSize;
  dialog.lpstrInitialDir = app->job.lastSourceFolder;
  dialog.lpstrTitle = programTitle;
  dialog.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                 OFN_NONETWORKBUTTON | OFN_NODEREFERENCELINKS;
  if (GetOpenFileNameA(&dialog)) {
    // The dialog makes the chosen folder the current directory, so reading it here remembers the
    // folder for next time.
    GetCurrentDirectoryA(sizeof app->job.lastSourceFolder, app->job.lastSourceFolder);
    // Tells one file from several by the character before the first name. For C:\data\a.txt the
    // offset is 8 and character 7 is a backslash; with several files, character 7 is the
    // terminator that ends the folder.
    if (dialog.nFileOffset > 0 && buffer[dialog.nFileOffset - 1] != '\0') {
      addFileToList(page, buffer);
    } else {
      // A folder, then each chosen name, then an empty name.
      size_t folderLength = std::strlen(buffer);
      if (folderLength > 0 && buffer[folderLength - 1] == '\\') buffer[folderLength - 1] = '\0';
      for (const char* name = buffer + folderLength + 1; *name; name += std::strlen(name) + 1) {
        char path[MAX_PATH];
        // snprintf returns the length the full path needs, so a path that would be cut is skipped
        // instead of naming another file.
        if (std::snprintf(path, sizeof path, "%s\\%s", buffer, name) < static_cast<int>(sizeof path))
          addFileToList(page, path);
      }
    }
  }
  LocalFree(buffer);
}

void onRemove(HWND page) {
  HWND list = GetDlgItem(page, IDC_FILES_LIST);
  HWND remove = GetDlgItem(page, IDC_FILES_REMOVE);
  // Pressed from the keyboard (Alt+R), Remove holds the focus and goes off
  // once nothing is selected: the list takes the focus over.
  bool focusOnRemove = GetFocus() == remove;
  int row;
  while ((row = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED))) >= 0)
    SendMessageA(list, LVM_DELETEITEM, row, 0);
  if (focusOnRemove && (GetFocus() == remove || !GetFocus()))
    SendMessageA(GetParent(page), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list), TRUE);
  EnableWindow(remove, FALSE);
  if (fileListCount(page) == 0) postWizardButtons(page, buttonsBack);
}

void onDropFiles(HWND page, HDROP drop) {
  // The index 0xFFFFFFFF asks for the number of dropped files instead of a name.
  UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    char path[MAX_PATH];
    if (DragQueryFileA(drop, i, path, sizeof path)) addFileToList(page, path);
  }
  // Frees the memory behind the drop handle, so it has to follow the last query.
  DragFinish(drop);
}

// Both calls use screen coordinates, so the menu's top left corner lands on the button's top right
// corner. The choice arrives later as a WM_COMMAND to the page.
void showMenuBeside(HWND page, int buttonId, HMENU menu) {
  RECT button;
  GetWindowRect(GetDlgItem(page, buttonId), &button);
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, button.right, button.top, 0, page, nullptr);
}

// The menu is loaded anew for each click, so the history entries are added to a fresh copy.
// Destroying it also destroys the submenu; the choice is not lost, since its posted command
// carries only the id.
void onHistoryButton(HWND page) {
  HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDM_HISTORY_MENU));
  if (!menu) return;
  historyMenuEntries(GetSubMenu(menu, 0));
  showMenuBeside(page, IDC_FILES_HISTORY_BUTTON, GetSubMenu(menu, 0));
  DestroyMenu(menu);
}

void onNewPackage(HWND page, AppState* app) {
  // Starts with the field's present text, which the dialog then offers as the file name.
  char name[pathWidth];
  GetDlgItemTextA(page, IDC_FILES_PACKAGE_NAME, name, sizeof name);
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = page;
  dialog.lpstrFilter = "Executable File (*.exe)\0*.exe\0";
  dialog.lpstrFile = name;
  dialog.nMaxFile = sizeof name;
  dialog.lpstrInitialDir = app->job.lastPackageFolder;
  dialog.lpstrTitle = programTitle;
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN | OFN_HIDEREADONLY |
                 OFN_NONETWORKBUTTON;
  if (!GetSaveFileNameA(&dialog)) return;
  GetCurrentDirectoryA(sizeof app->job.lastPackageFolder, app->job.lastPackageFolder);
  completePackageName(name, sizeof name);
  SetDlgItemTextA(page, IDC_FILES_PACKAGE_NAME, name);
}

void onHistoryEntry(HWND page, AppState* app, int index) {
  char path[MAX_PATH];
  if (!historyEntryPath(index, path)) return;
  if (loadJobHistory(app, path))
    lstrcpynA(app->settings->historyFile, path, sizeof app->settings->historyFile);
  else
    deleteHistoryFile(path);
  afterJobLoaded(page);
}

INT_PTR onCommand(HWND page, WORD id, WORD code) {
  AppState* app = pageState(page);
  switch (id) {
    case IDC_FILES_ADD:
      if (code == BN_CLICKED) onAdd(page, app);
      return TRUE;
    case IDC_FILES_REMOVE:
      if (code == BN_CLICKED) onRemove(page);
      return TRUE;
    case IDC_FILES_ENCRYPT:
      if (code == BN_CLICKED) {
        EnableWindow(GetDlgItem(page, IDC_FILES_PASSWORD), IsDlgButtonChecked(page, IDC_FILES_ENCRYPT) == BST_CHECKED);
        updateFilesButtons(page);
      }
      return TRUE;
    case IDC_FILES_PASSWORD:
      if (code == EN_UPDATE) updateFilesButtons(page);
      if (code == EN_MAXTEXT) showPasswordLimit(page);
      if (code == EN_KILLFOCUS) hidePasswordLimit(page);
      return TRUE;
    case IDC_FILES_HISTORY_BUTTON:
      if (code == BN_CLICKED) onHistoryButton(page);
      return TRUE;
    case IDC_FILES_PACKAGE_NAME:
      if (code == EN_UPDATE) updateFilesButtons(page);
      // The caret goes to the start, except when Tab brought the focus:
      // then the name is selected, as in any dialog, so typing replaces it.
      if (code == EN_SETFOCUS)
        SendDlgItemMessageA(page, IDC_FILES_PACKAGE_NAME, EM_SETSEL, 0, GetKeyState(VK_TAB) < 0 ? -1 : 0);
      return TRUE;
    case IDM_NEW_PACKAGE:
      onNewPackage(page, app);
      return TRUE;
  }
  if (id >= IDM_FIRST_HISTORY) {
    onHistoryEntry(page, app, id - IDM_FIRST_HISTORY);
    return TRUE;
  }
  return FALSE;
}

INT_PTR onNotify(HWND page, const NMHDR* header) {
  if (header->idFrom == IDC_FILES_LIST) {
    if (header->code == LVN_ITEMCHANGED) {
      HWND list = GetDlgItem(page, IDC_FILES_LIST);
      EnableWindow(GetDlgItem(page, IDC_FILES_REMOVE), SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0) > 0);
    } else if (header->code == LVN_DELETEITEM) {
      freeDeletedEntry(reinterpret_cast<const NMLISTVIEW*>(header));
    }
    return FALSE;
  }
  switch (header->code) {
    case PSN_SETACTIVE:
      updateFilesButtons(page);
      return notifyResult(page, 0);
    case PSN_WIZNEXT:
      onWizardNext(page, pageState(page));
      return notifyResult(page, 0);
    case PSN_HELP:
      showHelp(GetParent(page), helpFiles);
      return notifyResult(page, 0);
  }
  return FALSE;
}

void onDestroy(HWND page) {
  DragAcceptFiles(page, FALSE);
  KillTimer(page, limitTipTimer);
  RemovePropA(page, limitTipProperty);
  AppState* app = pageState(page);
  if (!app) return;
  RECT frame;
  if (GetWindowRect(GetParent(page), &frame)) {
    app->settings->windowLeft = frame.left;
    app->settings->windowTop = frame.top;
    app->settings->windowRight = frame.right;
    app->settings->windowBottom = frame.bottom;
  }
}

}  // namespace

INT_PTR CALLBACK filesPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return onInitDialog(page, lParam);
    case WM_COMMAND:
      return onCommand(page, LOWORD(wParam), HIWORD(wParam));
    case WM_NOTIFY:
      return onNotify(page, reinterpret_cast<const NMHDR*>(lParam));
    case WM_DROPFILES:
      onDropFiles(page, reinterpret_cast<HDROP>(wParam));
      return TRUE;
    case WM_TIMER:
      if (wParam == limitTipTimer) hidePasswordLimit(page);
      return TRUE;
    case focusPasswordMessage:
      SendMessageA(GetParent(page), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(page, IDC_FILES_PASSWORD)), TRUE);
      return TRUE;
    case WM_DESTROY:
      onDestroy(page);
      return FALSE;
  }
  return FALSE;
}
