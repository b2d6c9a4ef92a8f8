// The wizard frame's services for its pages: their AppState, the button
// protocol, help, the one-time frame adjustments and the command-line
// argument taken at start.
#pragma once

#include <windows.h>
#include <prsht.h>

#include "builder/app_state.h"

// Button sets posted with PSM_SETWIZBUTTONS.
constexpr DWORD buttonsNext = PSWIZB_NEXT;                                   // 2
constexpr DWORD buttonsBackNext = PSWIZB_BACK | PSWIZB_NEXT;                 // 3
constexpr DWORD buttonsBack = PSWIZB_BACK;                                   // 1
constexpr DWORD buttonsBackFinish = PSWIZB_BACK | PSWIZB_FINISH;             // 5
constexpr DWORD buttonsDisabledFinish = PSWIZB_DISABLEDFINISH;               // 8
constexpr DWORD buttonsBackDisabledFinish = PSWIZB_BACK | PSWIZB_DISABLEDFINISH;  // 9

// The wizard's Back button (the property sheet's own control id).
constexpr int wizardBackButton = 0x3023;

// Posts (never sends) the button set to the wizard window, the page's parent.
void postWizardButtons(HWND page, DWORD buttons);

// Takes the AppState from the page's creation parameter (its PROPSHEETPAGE)
// and keeps it in the page's user data.
AppState* attachPageState(HWND page, LPARAM initParam);
AppState* pageState(HWND page);

// A page's answer to a notification: 1 refuses the step or the cancel.
INT_PTR notifyResult(HWND page, LONG_PTR result);

// Opens the help file beside the program (its path with "hlp" for the last
// three characters) at `contextId`; without a working WinHelp viewer, the
// HTML manual beside the program at the page's anchor.
void showHelp(HWND owner, DWORD contextId);

// Done once by whichever of the Welcome and Files pages is created first:
// no "?" button, a system menu, the program's big icon, and the stored
// position (the window keeps its size).
void adjustWizardFrame(HWND page);

// The history file named on the command line, or null.
const char* commandLinePath();
void setCommandLinePath(const char* path);

// The help context of each page.
constexpr DWORD helpWelcome = 2;
constexpr DWORD helpFiles = 3;
constexpr DWORD helpOptions = 4;
constexpr DWORD helpSummary = 5;
