// The install dialog's record and the target folder, shared by the dialog,
// its worker thread, the directory chooser and the roll-back.
#pragma once

#include <windows.h>

#include "setup/install_steps.h"

struct SetupState {
  HFONT normalFont;
  HFONT boldFont;
  // The done mark at the small icon size, which keeps inside the group
  // box's edge where the large one would cross it.
  HICON doneMark;
  HWND dialog;
  // The install worker, or null. Whichever thread takes it out of here
  // (InterlockedExchangePointer) closes it: the worker after an install that
  // was not stopped, the dialog's thread after a confirmed stop.
  HANDLE volatile worker;
  DWORD workerId;
  // Plain flags written by the dialog's thread and polled by the worker at
  // its check points.
  volatile LONG stopRequested;
  volatile LONG pauseRequested;
  // The target and what step 1 put there, taken when Install is pressed:
  // the worker and its roll-back keep to that folder.
  InstallRecord install;
};

// The target folder; changed only by the directory chooser.
extern char installFolder[MAX_PATH];
