// Entry of Setup.exe: installs the builder, or, started under the file name
// "uninst.exe", removes it again.
#include <windows.h>

#include "common/report_error_win32.h"
#include "setup/install_dialog.h"
#include "setup/install_tables.h"
#include "setup/setup_mode.h"
#include "setup/uninstall.h"

const char programTitle[] = "Merivel Tolvex 1.10";

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  char ownPath[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, ownPath, MAX_PATH);
  if (length > 0 && length < MAX_PATH && isUninstallerPath(ownPath)) {
    removeInstallation(nullptr);
  } else {
    runInstallDialog(instance);
  }
  // A roll-back may still run on the install worker: ending only this
  // thread lets the process end with the last thread, after the roll-back,
  // with exit code 0 (the worker's).
  ExitThread(0);
}
