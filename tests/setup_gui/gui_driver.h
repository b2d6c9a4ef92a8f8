// A small Win32 driver for GUI tests: starts a program, finds its windows
// and controls by title and id, presses buttons and answers message boxes
// the way a user would, from another process.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

struct RunningProgram {
  PROCESS_INFORMATION process{};
  bool started = false;
};

// Starts `path` (no arguments) in its own folder.
RunningProgram startProgram(const std::string& path);
// The program that owns `window` (one started by another, say the shell),
// to be waited for and ended like one started here.
RunningProgram programOfWindow(HWND window);
// A visible top-level window of any program with this title and window
// class, waited for up to `milliseconds`; null if none.
HWND waitForAnyWindow(const char* title, const char* windowClass, DWORD milliseconds);
// Waits for the program to end; its exit code, or -1 on timeout.
long waitForExit(RunningProgram& program, DWORD milliseconds);
// Ends the program if it still runs and closes its handles.
void closeProgram(RunningProgram& program);

// A visible top-level window of the program with this title (and, when
// given, this window class and a control with this id), waited for up to
// `milliseconds`; null if none.
HWND waitForWindow(const RunningProgram& program, const char* title, const char* windowClass, DWORD milliseconds,
                   int controlId = 0);
// The same without waiting.
HWND findWindow(const RunningProgram& program, const char* title, const char* windowClass, int controlId = 0);
// Waits until `window` is gone or hidden; false on timeout.
bool waitForWindowGone(HWND window, DWORD milliseconds);

// A message box (dialog class "#32770") of the program with this caption;
// a dialog that has a control `notControlId` is not taken for one.
struct MessageBoxSeen {
  HWND window = nullptr;
  std::string text;
};
MessageBoxSeen waitForMessageBox(const RunningProgram& program, const char* caption, DWORD milliseconds,
                                 int notControlId);
// Presses the box's button with this id (IDOK, IDYES, IDNO) and waits until
// the box has gone.
bool answerMessageBox(const MessageBoxSeen& box, int buttonId);

// Presses a push button or toggles a check box as a mouse click would
// (BM_CLICK, posted so that a modal loop it opens cannot block the driver).
void pressButton(HWND button);
std::string windowText(HWND window);
void setWindowText(HWND window, const std::string& text);

// Sleeps while letting time pass in small steps until `condition` holds.
template <typename Condition>
bool waitUntil(Condition condition, DWORD milliseconds) {
  DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > milliseconds) return false;
    Sleep(25);
  }
  return true;
}
