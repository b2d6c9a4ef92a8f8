// The install worker: four steps shown one after the other in the dialog
// (running in bold, done with a mark), a pause before each so the user can
// follow, and check points where a stop asked for in the dialog takes effect.
// A failed or stopped install is rolled back by the uninstaller's removal.
#include <windows.h>

#include "common/report_error_win32.h"
#include "setup/install_dialog.h"
#include "setup/install_steps.h"
#include "setup/install_tables.h"
#include "setup/res/resource.h"
#include "setup/uninstall.h"

namespace {

struct Step {
  int box;
  int doneMark;
};
const Step copyStep = {IDC_STEP_COPY, IDC_DONE_COPY};
const Step registryStep = {IDC_STEP_REGISTRY, IDC_DONE_REGISTRY};
const Step startMenuStep = {IDC_STEP_START_MENU, IDC_DONE_START_MENU};
const Step componentsStep = {IDC_STEP_COMPONENTS, IDC_DONE_COMPONENTS};

void setStepFont(SetupState* state, const Step& step, HFONT font) {
  HWND box = GetDlgItem(state->dialog, step.box);
  if (font) SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // The bold font is wider: the copy target is cut again for it.
  if (step.box == IDC_STEP_COPY) showCopyTarget(box, state->install.folder);
}

void showRunning(SetupState* state, const Step& step) {
  setStepFont(state, step, state->boldFont);
  UpdateWindow(state->dialog);
}

void showDone(SetupState* state, const Step& step) {
  setStepFont(state, step, state->normalFont);
  ShowWindow(GetDlgItem(state->dialog, step.doneMark), SW_SHOW);
  InvalidateRect(state->dialog, nullptr, TRUE);
  UpdateWindow(state->dialog);
}

// Waits while the stop question is on screen; false when the user has
// confirmed the stop.
bool checkPoint(SetupState* state) {
  while (state->pauseRequested) Sleep(1);
  return !state->stopRequested;
}

bool runSteps(SetupState* state) {
  HWND dialog = state->dialog;
  const char* folder = state->install.folder;

  showRunning(state, copyStep);
  Sleep(1000);
  if (!copyProgramFiles(&state->install, ProgramFileList, programFileCount, uninstallerName)) {
    reportError(dialog, "Error while copying files!");
    return false;
  }
  showDone(state, copyStep);
  if (!checkPoint(state)) return false;

  showRunning(state, registryStep);
  Sleep(1000);
  if (!writeUninstallEntry(setupTitle, folder, uninstallerName, &state->install.journal)) {
    reportError(dialog, "Error writing registration entries!");
    return false;
  }
  showDone(state, registryStep);
  if (!checkPoint(state)) return false;

  if (SendDlgItemMessageA(dialog, IDC_STEP_START_MENU, BM_GETCHECK, 0, 0) == BST_CHECKED) {
    showRunning(state, startMenuStep);
    Sleep(1000);
    if (!createStartMenuItems(menuFolderName, folder, ShortcutList, shortcutCount, &state->install.journal)) {
      reportError(dialog, "Error writing start menu items");
      return false;
    }
    showDone(state, startMenuStep);
  }
  if (!checkPoint(state)) return false;

  showRunning(state, componentsStep);
  Sleep(1000);
  registerHistoryFileType(folder, &state->install.journal);
  showDone(state, componentsStep);

  MessageBoxA(dialog, "Program installed!", setupTitle, MB_OK | MB_ICONINFORMATION);
  return true;
}

}  // namespace

DWORD WINAPI runInstall(void* argument) {
  SetupState* state = static_cast<SetupState*>(argument);
  bool installed = runSteps(state);
  if (!state->stopRequested) {
    // Not stopped: this thread closes its own handle (unless the dialog's
    // thread took it in the meantime) and ends the dialog.
    HANDLE own = InterlockedExchangePointer(const_cast<HANDLE*>(&state->worker), nullptr);
    if (own) CloseHandle(own);
    ShowWindow(state->dialog, SW_HIDE);
    PostMessageA(state->dialog, WM_END_INSTALL_DIALOG, 1, 0);
  }
  // After an error or a confirmed stop, what the install changed is undone;
  // the process lives on until this has finished.
  if (installed)
    dropSetAsideFiles(state->install.journal);
  else
    removeInstallation(&state->install);
  return 0;
}
