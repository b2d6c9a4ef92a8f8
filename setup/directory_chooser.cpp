// The "Select Directory" dialog: the classic open-file dialog with our own
// template, which leaves out the file name field and the file types, so the
// user sees folders and drives only. It opens showing the current target
// (its lists at the nearest folder of it that exists, since the dialog
// falls back to the process's current folder for one that does not); the
// hook keeps the path field on the folder the user moves to (the classic
// dialog makes it the process's current folder) and takes the field's text
// when Save is pressed or Enter in the field.
#include "setup/directory_chooser.h"

#include <commdlg.h>

#include <string>

#include "setup/install_paths.h"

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

// The deepest folder of `path` that exists (the path itself when it does),
// or empty when not even its drive does.
std::string nearestExistingFolder(const char* path) {
  for (std::string folder = withoutTrailingSeparator(path); !folder.empty(); folder = parentFolder(folder.c_str())) {
    DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return folder;
  }
  return std::string();
}

UINT_PTR CALLBACK chooserHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const OPENFILENAMEA* request = reinterpret_cast<const OPENFILENAMEA*>(lParam);
      if (request) SetPropA(dialog, viewProperty, reinterpret_cast<HANDLE>(request->lCustData));
      // The field starts with the target itself, so that Save without typing
      // keeps it; it follows the lists once the user moves to another folder.
      showCurrentFolder(dialog, true);
      SetWindowTextA(GetDlgItem(dialog, IDC_FOLDER_PATH), installFolder);
      break;
    }
    case WM_DRAWITEM:
      showCurrentFolder(dialog, false);
      break;
    case WM_DESTROY:
      RemovePropA(dialog, viewProperty);
      break;
    case WM_COMMAND:
      // Command 1 comes from Save, from Enter (the focus then on Save or on
      // the path field) and from the dialog itself when a folder is opened
      // in the list (the focus there): the first two take the text.
      if (LOWORD(wParam) == IDC_SAVE && lParam != 0 &&
          (reinterpret_cast<HWND>(lParam) == GetFocus() || GetDlgItem(dialog, IDC_FOLDER_PATH) == GetFocus())) {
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
  std::string startFolder = nearestExistingFolder(installFolder);
  dialog.lpstrInitialDir = startFolder.empty() ? nullptr : startFolder.c_str();
  // Without a title of its own the system dialog would replace the
  // template's caption by "Open".
  dialog.lpstrTitle = "Select Directory";
  dialog.Flags = OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_NONETWORKBUTTON;
  GetOpenFileNameA(&dialog);
}
