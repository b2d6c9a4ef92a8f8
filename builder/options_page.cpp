// The Options page (template 107): caption, information text, extraction
// folder, command and the remove option, with the two insertion menus.
#include <windows.h>

#include <cstring>

#include "builder/control_keys.h"
#include "builder/file_list.h"
#include "builder/page_rules.h"
#include "builder/pages.h"
#include "builder/res/resource.h"
#include "builder/wizard_frame.h"

namespace {

// The trailing space separates the command from a file name already in the field: "my.inf" ends up
// as "... 132 my.inf".
const char infCommand[] = "rundll32.exe setupapi.dll,InstallHinfSection DefaultInstall 132 ";

// Keeps the remove option usable only while there is a command.
void applyRemoveOptionRule(HWND page) {
  // Counts the text in the field, not in the job, so the rule follows typing.
  bool allowed = removeOptionAllowed(GetWindowTextLengthA(GetDlgItem(page, IDC_OPTIONS_COMMAND)));
  if (!allowed) CheckDlgButton(page, IDC_OPTIONS_REMOVE_AFTER_RUN, BST_UNCHECKED);
  EnableWindow(GetDlgItem(page, IDC_OPTIONS_REMOVE_AFTER_RUN), allowed);
}

// Replaces an empty selection at the start or the end of the field.
void insertText(HWND page, int fieldId, const char* text, bool atStart) {
  HWND field = GetDlgItem(page, fieldId);
  int at = atStart ? 0 : GetWindowTextLengthA(field);
  // Equal start and end select nothing, so the replacement inserts: "<TempDir>\" at 0 before "Kit"
  // gives "<TempDir>\Kit". In the command field the edit raises EN_UPDATE, which applies the
  // remove rule again.
  SendMessageA(field, EM_SETSEL, at, at);
  SendMessageA(field, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
}

// Opens the menu at the button's top right corner; GetWindowRect already gives the screen
// coordinates that TrackPopupMenu wants. The page owns the menu, so the choice reaches onCommand
// as WM_COMMAND.
void showMenuBeside(HWND page, int buttonId, HMENU menu) {
  RECT button;
  GetWindowRect(GetDlgItem(page, buttonId), &button);
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, button.right, button.top, 0, page, nullptr);
}

void onExtractMenuButton(HWND page) {
  HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDM_EXTRACT_PATH_MENU));
  if (!menu) return;
  // The loaded menu is a bar, which cannot pop up itself; its first submenu can. Destroying the
  // bar destroys the submenu too.
  showMenuBeside(page, IDC_OPTIONS_EXTRACT_MENU_BUTTON, GetSubMenu(menu, 0));
  DestroyMenu(menu);
}

// Loads the menu afresh at each click, so that it lists the present rows of the Files page.
// Without rows, or while filesPage is null, the placeholder from the resource stays.
void onCommandMenuButton(HWND page, AppState* app) {
  HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDM_COMMAND_MENU));
  if (!menu) return;
  HMENU popup = GetSubMenu(menu, 0);
  int rows = app->filesPage ? fileListCount(app->filesPage) : 0;
  if (rows > 0) {
    RemoveMenu(popup, IDM_FIRST_FILE, MF_BYCOMMAND);
    for (int row = 0; row < rows; ++row) {
      char name[MAX_PATH];
      fileListRowText(app->filesPage, row, name, sizeof name);
      // The row travels in the command id: row 2 becomes 4102, and onCommand subtracts 4100 again.
      AppendMenuA(popup, MF_STRING, IDM_FIRST_FILE + row, name);
    }
  }
  showMenuBeside(page, IDC_OPTIONS_COMMAND_MENU_BUTTON, popup);
  DestroyMenu(menu);
}

// Runs each time the page becomes active and refills the fields from the job, so changes made to
// the job elsewhere appear.
void onSetActive(HWND page, AppState* app) {
  postWizardButtons(page, buttonsBackNext);
  SetDlgItemTextA(page, IDC_OPTIONS_CAPTION, app->job.caption);
  SetDlgItemTextA(page, IDC_OPTIONS_INFO_TEXT, app->job.infoText);
  SetDlgItemTextA(page, IDC_OPTIONS_EXTRACT_PATH, app->job.extractPath);
  SetDlgItemTextA(page, IDC_OPTIONS_COMMAND, app->job.command);
  CheckDlgButton(page, IDC_OPTIONS_REMOVE_AFTER_RUN, app->job.removeAfterRun ? BST_CHECKED : BST_UNCHECKED);
  // After the check box: a loaded job that asks for removal without any
  // command must not keep a checked box that cannot be unchecked.
  applyRemoveOptionRule(page);
}

// Writes the fields back to the job when Next is pressed; sizeof caps each text at its buffer,
// terminator included.
void onWizardNext(HWND page, AppState* app) {
  PackageJob& job = app->job;
  GetDlgItemTextA(page, IDC_OPTIONS_CAPTION, job.caption, sizeof job.caption);
  GetDlgItemTextA(page, IDC_OPTIONS_INFO_TEXT, job.infoText, sizeof job.infoText);
  GetDlgItemTextA(page, IDC_OPTIONS_EXTRACT_PATH, job.extractPath, sizeof job.extractPath);
  GetDlgItemTextA(page, IDC_OPTIONS_COMMAND, job.command, sizeof job.command);
  job.removeAfterRun = IsDlgButtonChecked(page, IDC_OPTIONS_REMOVE_AFTER_RUN) == BST_CHECKED ? 1 : 0;
}

BOOL onInitDialog(HWND page, LPARAM lParam) {
  AppState* app = attachPageState(page, lParam);
  app->optionsPage = page;
  HANDLE arrow = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_MENU_ARROW), IMAGE_ICON, 16, 16, 0);
  SendDlgItemMessageA(page, IDC_OPTIONS_EXTRACT_MENU_BUTTON, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(arrow));
  SendDlgItemMessageA(page, IDC_OPTIONS_COMMAND_MENU_BUTTON, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(arrow));
  leaveEscapeToWizard(GetDlgItem(page, IDC_OPTIONS_INFO_TEXT));
  return TRUE;
}

// Handles menu choices, button clicks and edits alike, since they all arrive as WM_COMMAND. Fixed
// insertions come from the table, then the single ids, and last the open-ended range of file
// commands. TRUE means handled.
INT_PTR onCommand(HWND page, WORD id, WORD code) {
  AppState* app = pageState(page);
  struct Insertion {
    WORD command;
    int field;
    const char* text;
    // In the extraction path a folder placeholder goes in front, as the root; in the command it is
    // appended where the caller has got to.
    bool atStart;
  } static const insertions[] = {
      {IDM_INSERT_TEMP_DIR, IDC_OPTIONS_EXTRACT_PATH, "<TempDir>\\", true},
      {IDM_INSERT_WIN_DISK, IDC_OPTIONS_EXTRACT_PATH, "<WinDisk>\\", true},
      {IDM_INSERT_WIN_DIR, IDC_OPTIONS_EXTRACT_PATH, "<WinDir>\\", true},
      {IDM_INSERT_START_DIR, IDC_OPTIONS_EXTRACT_PATH, "<StartDir>\\", true},
      {IDM_APPEND_START_DIR, IDC_OPTIONS_COMMAND, "<StartDir>\\", false},
      {IDM_APPEND_TEMP_DIR, IDC_OPTIONS_COMMAND, "<TempDir>\\", false},
      {IDM_APPEND_WIN_DIR, IDC_OPTIONS_COMMAND, "<WinDir>\\", false},
      {IDM_APPEND_WIN_DISK, IDC_OPTIONS_COMMAND, "<WinDisk>\\", false},
      {IDM_RUN_SETUPAPI, IDC_OPTIONS_COMMAND, infCommand, true},
  };
  for (const Insertion& insertion : insertions) {
    if (id == insertion.command) {
      insertText(page, insertion.field, insertion.text, insertion.atStart);
      return TRUE;
    }
  }
  switch (id) {
    case IDM_APPEND_EXTRACT_DIR: {
      char folder[pathWidth];
      // Reads the field rather than job.extractPath, which this page updates only at Next and
      // which may lag behind.
      GetDlgItemTextA(page, IDC_OPTIONS_EXTRACT_PATH, folder, sizeof folder);
      insertText(page, IDC_OPTIONS_COMMAND, folder, false);
      return TRUE;
    }
    case IDC_OPTIONS_EXTRACT_MENU_BUTTON:
      if (code == BN_CLICKED) onExtractMenuButton(page);
      return TRUE;
    case IDC_OPTIONS_COMMAND_MENU_BUTTON:
      if (code == BN_CLICKED) onCommandMenuButton(page, app);
      return TRUE;
    case IDC_OPTIONS_COMMAND:
      // EN_UPDATE comes with each change of the text, so emptying the field disables the box at
      // once.
      if (code == EN_UPDATE) applyRemoveOptionRule(page);
      return TRUE;
  }
  if (id >= IDM_FIRST_FILE) {
    int row = id - IDM_FIRST_FILE;
    // The placeholder shares the id of row 0: with no files, 0 < 0 fails and nothing is inserted,
    // yet the command counts as handled.
    if (app->filesPage && row < fileListCount(app->filesPage)) {
      char name[MAX_PATH];
      fileListRowText(app->filesPage, row, name, sizeof name);
      insertText(page, IDC_OPTIONS_COMMAND, name, false);
    }
    return TRUE;
  }
  return FALSE;
}

INT_PTR onNotify(HWND page, const NMHDR* header) {
  switch (header->code) {
    case PSN_SETACTIVE:
      onSetActive(page, pageState(page));
      // Zero accepts the activation here, and below it lets the wizard move to the next page.
      return notifyResult(page, 0);
    case PSN_WIZNEXT:
      onWizardNext(page, pageState(page));
      return notifyResult(page, 0);
    case PSN_HELP:
      showHelp(GetParent(page), helpOptions);
      return notifyResult(page, 0);
  }
  return FALSE;
}

}  // namespace

INT_PTR CALLBACK optionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return onInitDialog(page, lParam);
    case WM_COMMAND:
      return onCommand(page, LOWORD(wParam), HIWORD(wParam));
    case WM_NOTIFY:
      return onNotify(page, reinterpret_cast<const NMHDR*>(lParam));
  }
  return FALSE;
}
