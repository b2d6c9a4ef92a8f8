/*
 * Gives the wizard's pages their shared AppState, their means of answering and steering the
 * property sheet, and the help and frame services. A page must call attachPageState on creation
 * before anything that uses pageState, adjustWizardFrame included; the pointer then stays with the
 * page window. The command-line path is the only value kept in this module itself.
 */
#include "builder/wizard_frame.h"

#include <cstring>

#include "builder/res/resource.h"

namespace {
// Set once by the start-up routine before the wizard runs; read-only after.
const char* theCommandLinePath = nullptr;
}  // namespace

void postWizardButtons(HWND page, DWORD buttons) {
  PostMessageA(GetParent(page), PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(buttons));
}

AppState* attachPageState(HWND page, LPARAM initParam) {
  const PROPSHEETPAGEA* sheetPage = reinterpret_cast<const PROPSHEETPAGEA*>(initParam);
  AppState* app = reinterpret_cast<AppState*>(sheetPage->lParam);
  SetWindowLongPtrA(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(app));
  return app;
}

AppState* pageState(HWND page) {
  return reinterpret_cast<AppState*>(GetWindowLongPtrA(page, GWLP_USERDATA));
}

INT_PTR notifyResult(HWND page, LONG_PTR result) {
  // The property sheet reads the answer from DWLP_MSGRESULT; a dialog procedure's return value
  // mainly says whether the message was handled.
  SetWindowLongPtrA(page, DWLP_MSGRESULT, result);
  return result;
}

void showHelp(HWND owner, DWORD contextId) {
  char helpFile[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, helpFile, sizeof helpFile);
  // A length equal to the buffer size means the path was cut off.
  if (length < 3 || length >= sizeof helpFile) return;
  std::memcpy(helpFile + length - 3, "hlp", 3);
  WinHelpA(owner, helpFile, HELP_CONTEXT, contextId);
}

void adjustWizardFrame(HWND page) {
  HWND wizard = GetParent(page);
  AppState* app = pageState(page);
  SetWindowLongA(wizard, GWL_EXSTYLE, GetWindowLongA(wizard, GWL_EXSTYLE) & ~WS_EX_CONTEXTHELP);
  SetWindowLongA(wizard, GWL_STYLE, GetWindowLongA(wizard, GWL_STYLE) | WS_SYSMENU);
  HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_TOLVEX));
  SendMessageA(wizard, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  // SWP_FRAMECHANGED makes the style changes above take effect on the frame.
  SetWindowPos(wizard, nullptr, app->settings->windowLeft, app->settings->windowTop, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

const char* commandLinePath() {
  return theCommandLinePath;
}

// Keeps the pointer, not a copy, so the string must outlive the wizard.
void setCommandLinePath(const char* path) {
  theCommandLinePath = path;
}
