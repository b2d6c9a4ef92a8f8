// The install dialog (template 102) and its worker.
#pragma once

#include <windows.h>

#include "setup/setup_state.h"

// Posted by the worker to end the dialog from the dialog's own thread;
// wParam is the dialog's result. (The close box and Escape arrive as the
// Exit command, id 2.)
const UINT WM_END_INSTALL_DIALOG = WM_APP + 1;

// Runs the install dialog modally; returns when it has ended.
void runInstallDialog(HINSTANCE instance);

// Forms "Copy files to <folder>", cut in the middle of the path to the
// width of the check box's text, and shows it in `control`.
void showCopyTarget(HWND control, const char* folder);

// The install worker thread; its argument is the dialog's SetupState.
DWORD WINAPI runInstall(void* state);
