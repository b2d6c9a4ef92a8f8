// Stands in for the build thread in a tree that has no cabinet writer yet:
// tells the user so and hands the wizard's buttons back as a real build does.
#include <windows.h>
#include <prsht.h>

#include "builder/app_state.h"
#include "builder/wizard_frame.h"
#include "common/report_error_win32.h"
#include "package/build_pipeline_win32.h"

DWORD WINAPI runBuild(LPVOID appState) {
  AppState& state = *static_cast<AppState*>(appState);
  SetLastError(ERROR_NOT_SUPPORTED);
  reportError(state.summaryPage, "Error writing to package !");
  if (!state.cancelRequested) {
    CloseHandle(state.buildThread);
    state.buildThread = nullptr;
    postWizardButtons(state.summaryPage, buttonsBackDisabledFinish);
  }
  return 0;
}
