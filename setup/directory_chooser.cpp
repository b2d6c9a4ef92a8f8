// The "Select Directory" dialog: the classic open-file dialog with our own
// template, which leaves out the file name field and the file types, so the
// user sees folders and drives only. The hook keeps the path field on the
// folder the dialog has moved to (the classic dialog makes it the process's
// current folder) and takes the field's text when Save itself is pressed.
#include "setup/directory_chooser.h"

#include <commdlg.h>

#include "setup/res/resource.h"
#include "setup/setup_state.h"

namespace {

// The folder last put into the path field, kept for the dialog's life.
struct ChooserView {
  char shownFolder[MAX_PATH];
};
const char viewProperty[] = "TolvexChooserView";

// Puts the current folder into the path field when it is not the one
// shown last: the lists are drawn on every repaint too, and a repaint must
// not wipe out what the user is typing.
void showCurrentFolder(HWND dialog, bool always) {
  ChooserView* view = static_cast<ChooserView*>(GetPropA(dialog, viewProperty));
  char folder[MAX_PATH];
  DWORD length = GetCurrentDirectoryA(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) return;
  if (!always && view && lstrcmpiA(view->shownFolder, folder) == 0) return;
  if (view) lstrcpynA(view->shownFolder, folder, MAX_PATH);
  SetWindowTextA(GetDlgItem(dialog, IDC_FOLDER_PATH), folder);
}

UINT_PTR CALLBACK chooserHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const OPENFILENAMEA* request = reinterpret_cast<const OPENFILENAMEA*>(lParam);
      if (request) SetPropA(dialog, viewProperty, reinterpret_cast<HANDLE>(request->lCustData));
      showCurrentFolder(dialog, true);
      break;
    }
    case WM_DRAWITEM:
      showCurrentFolder(dialog, false);
      break;
    case WM_DESTROY:
      RemovePropA(dialog, viewProperty);
      break;
    case WM_COMMAND:
      // Enter in the path field also arrives as command 1, but then the
      // focus is on the field: only a press of Save takes the text.
      if (LOWORD(wParam) == IDC_SAVE && reinterpret_cast<HWND>(lParam) == GetFocus() && lParam != 0) {
        GetWindowTextA(GetDlgItem(dialog, IDC_FOLDER_PATH), installFolder, MAX_PATH);
        PostMessageA(dialog, WM_COMMAND, IDABORT, 0);
      }
      break;
  }
  return 0;  // the system dialog's own handling always follows
}

}  // namespace

void chooseInstallFolder(HWND owner) {
  ChooserView view = {};
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.hInstance = GetModuleHandleA(nullptr);
  dialog.lpTemplateName = MAKEINTRESOURCEA(IDD_SELECT_DIRECTORY);
  dialog.lpfnHook = chooserHook;
  dialog.lCustData = reinterpret_cast<LPARAM>(&view);
  dialog.lpstrInitialDir = installFolder;
  // Without a title of its own the system dialog would replace the
  // template's caption by "Open".
  dialog.lpstrTitle = "Select Directory";
  dialog.Flags = OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_NONETWORKBUTTON;
  GetOpenFileNameA(&dialog);
}
