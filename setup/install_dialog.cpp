// The install dialog: its creation, its buttons, and the careful end while
// the worker runs (the worker calls into the dialog, so this thread keeps
// letting those calls through whenever it waits for it).
#include "setup/install_dialog.h"

#include <shellapi.h>

#include <string>

#include "common/path.h"
#include "common/report_error_win32.h"
#include "setup/directory_chooser.h"
#include "setup/install_paths.h"
#include "setup/install_tables.h"
#include "setup/path_ellipsis.h"
#include "setup/res/resource.h"

namespace {

const int stepBoxes[] = {IDC_STEP_COPY, IDC_STEP_REGISTRY, IDC_STEP_START_MENU, IDC_STEP_COMPONENTS};
const int doneMarks[] = {IDC_DONE_COPY, IDC_DONE_REGISTRY, IDC_DONE_START_MENU, IDC_DONE_COMPONENTS};

// Null until onInitDialog has stored the record; installDialogProc leaves messages that arrive
// before that to the default handling.
SetupState* stateOf(HWND dialog) {
  return reinterpret_cast<SetupState*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
}

// 8 points, the size of the dialog's own font.
HFONT createStepFont(int weight) {
  HDC screen = GetDC(nullptr);
  // A negative height asks for the character height without internal leading. At 96 dots per inch,
  // 8 * 96 / 72 is 10.67, which MulDiv rounds to 11, so the height is -11.
  int height = -MulDiv(8, screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96, 72);
  if (screen) ReleaseDC(nullptr, screen);
  return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
}

// Waits for the worker to end, taking messages off the queue without
// dispatching them so that the worker's sent messages get through.
void waitForWorker(HANDLE worker) {
  DWORD code = 0;
  // The worker's SendMessage calls block until this thread takes them, so a plain wait on the
  // handle could deadlock; PeekMessageA delivers them as a side effect. Posted messages are thrown
  // away, WM_END_INSTALL_DIALOG among them, so the caller has to end the dialog itself. The worker
  // returns 0, which cannot be mistaken for STILL_ACTIVE.
  while (GetExitCodeThread(worker, &code) && code == STILL_ACTIVE) {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) Sleep(1);
  }
}

// Takes the worker's handle from the record (if the worker has not taken it
// itself), waits for the worker and closes it.
void stopWorkerAndWait(SetupState* state) {
  // Set before the wait, so that the worker leaves at its next check point.
  state->stopRequested = 1;
  // The exchange gives the handle to just one of the two threads, so it is closed once. Null means
  // that the worker took it after its steps were over, and there is no wait.
  HANDLE worker = InterlockedExchangePointer(const_cast<HANDLE*>(&state->worker), nullptr);
  if (worker) {
    waitForWorker(worker);
    CloseHandle(worker);
  }
}

BOOL onInitDialog(HWND dialog, SetupState* state) {
  SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
  // The record is static, so its fields are set here for each dialog. A null worker is what tells
  // onExit and onDestroy that there is nothing to stop.
  state->dialog = nullptr;
  state->worker = nullptr;
  state->workerId = 0;
  state->stopRequested = 0;
  state->pauseRequested = 0;

  HINSTANCE instance = GetModuleHandleA(nullptr);
  SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(LoadIconA(instance, MAKEINTRESOURCEA(IDI_PROGRAM))));
  SetWindowTextA(dialog, setupTitle);
  SendDlgItemMessageA(dialog, IDC_TITLE, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(SYSTEM_FONT)), TRUE);

  state->normalFont = createStepFont(FW_NORMAL);
  state->boldFont = createStepFont(FW_BOLD);
  for (int id : stepBoxes) {
    SendDlgItemMessageA(dialog, id, BM_SETCHECK, BST_CHECKED, 0);
    if (state->normalFont)
      SendDlgItemMessageA(dialog, id, WM_SETFONT, reinterpret_cast<WPARAM>(state->normalFont), TRUE);
  }
  // Comes after the fonts are set, because the text is cut to the width it has in the control's
  // current font.
  showCopyTarget(GetDlgItem(dialog, IDC_STEP_COPY), installFolder);
  state->doneMark = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_DONE_MARK), IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  if (state->doneMark)
    for (int id : doneMarks) SendDlgItemMessageA(dialog, id, STM_SETICON, reinterpret_cast<WPARAM>(state->doneMark), 0);
  return TRUE;
}

void onInstall(HWND dialog, SetupState* state) {
  state->stopRequested = 0;
  state->dialog = dialog;
  // The record starts empty and keeps its own copy of the target, so a roll-back works on the
  // folder this install used.
  state->install = InstallRecord{};
  lstrcpynA(state->install.folder, installFolder, sizeof state->install.folder);
  DWORD id = 0;
  HANDLE worker = CreateThread(nullptr, 8192, runInstall, state, CREATE_SUSPENDED, &id);
  if (!worker) {
    reportError(dialog, "Unable to create thread !");
    EndDialog(dialog, 0);
    return;
  }
  // Stored before the worker runs, since the worker may take it at its end.
  state->workerId = id;
  state->worker = worker;
  // The target cannot change while the worker runs.
  EnableWindow(GetDlgItem(dialog, IDC_INSTALL), FALSE);
  EnableWindow(GetDlgItem(dialog, IDC_DIRECTORY), FALSE);
  ResumeThread(worker);
}

void onExit(HWND dialog, SetupState* state) {
  if (!state->worker) {
    EndDialog(dialog, 0);
    return;
  }
  // Holds the worker at its next check point while the question is on screen; a step already under
  // way runs to its end.
  state->pauseRequested = 1;
  int answer = MessageBoxA(dialog, "Terminate install ?", setupTitle, MB_YESNO | MB_ICONWARNING);
  if (answer != IDYES) {
    state->pauseRequested = 0;
    return;
  }
  // The stop must be set before the pause is cleared: checkPoint leaves its loop when the pause
  // ends and then reads stopRequested, so the other order could let the next step begin.
  state->stopRequested = 1;
  state->pauseRequested = 0;
  EnableWindow(GetDlgItem(dialog, IDC_EXIT), FALSE);
  // Paints the disabled button now, since paint messages are not dispatched during the wait that
  // follows.
  UpdateWindow(dialog);
  stopWorkerAndWait(state);
  EndDialog(dialog, 0);
}

void onLicense() {
  char folder[MAX_PATH], license[MAX_PATH];
  // When the folder is not found or the path does not fit, nothing is opened and no message
  // appears.
  if (programFolder(folder, sizeof folder) && joinPath(license, sizeof license, folder, "license.txt"))
    ShellExecuteA(nullptr, "open", license, nullptr, nullptr, SW_SHOWNORMAL);
}

void onDirectory(HWND dialog) {
  chooseInstallFolder(dialog);
  showCopyTarget(GetDlgItem(dialog, IDC_STEP_COPY), installFolder);
  InvalidateRect(dialog, nullptr, TRUE);
  UpdateWindow(dialog);
}

void onDestroy(SetupState* state) {
  // A worker can still be running here when the dialog was ended by WM_ENDSESSION. It has to be
  // finished before the fonts are deleted, because its steps send them to the check boxes.
  if (state->worker) stopWorkerAndWait(state);
  if (state->normalFont) DeleteObject(state->normalFont);
  if (state->boldFont) DeleteObject(state->boldFont);
  state->normalFont = state->boldFont = nullptr;
  if (state->doneMark) DestroyIcon(state->doneMark);
  state->doneMark = nullptr;
  PostQuitMessage(0);
}

INT_PTR CALLBACK installDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return onInitDialog(dialog, reinterpret_cast<SetupState*>(lParam));
  SetupState* state = stateOf(dialog);
  if (!state) return FALSE;
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_INSTALL: onInstall(dialog, state); return TRUE;
        case IDC_EXIT: onExit(dialog, state); return TRUE;
        case IDC_LICENSE: onLicense(); return TRUE;
        case IDC_DIRECTORY: onDirectory(dialog); return TRUE;
      }
      return FALSE;
    case WM_END_INSTALL_DIALOG:
      EndDialog(dialog, static_cast<INT_PTR>(wParam));
      return TRUE;
    case WM_ENDSESSION:
      // wParam is zero when the session is not ending after all. Otherwise the dialog's end leads
      // to WM_DESTROY, where a running worker is stopped.
      if (wParam) EndDialog(dialog, 0);
      return TRUE;
    case WM_DESTROY:
      onDestroy(state);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

// The fixed words count towards the width too. If no device context can be had, the text is shown
// uncut.
void showCopyTarget(HWND control, const char* folder) {
  std::string text = std::string("Copy files to ") + folder;
  RECT client;
  GetClientRect(control, &client);
  int maxWidth = client.right - client.left - 20;  // less the check box square
  HDC dc = GetDC(control);
  if (dc) {
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0));
    // A fresh device context has the system font selected, so without this the widths would be
    // those of another font. The old font goes back before the context is released.
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    text = shortenPathInMiddle(text, maxWidth, [dc](const std::string& candidate) {
      SIZE size{};
      GetTextExtentPoint32A(dc, candidate.c_str(), static_cast<int>(candidate.size()), &size);
      return static_cast<int>(size.cx);
    });
    if (old) SelectObject(dc, old);
    ReleaseDC(control, dc);
  }
  SetWindowTextA(control, text.c_str());
}

void runInstallDialog(HINSTANCE instance) {
  // Not on this thread's stack: a roll-back may outlive this thread.
  static SetupState state;
  DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_INSTALL), nullptr, installDialogProc, reinterpret_cast<LPARAM>(&state));
}
