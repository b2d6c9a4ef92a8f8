// The GUI test driver's window handling.
#include "gui_driver.h"

#include <vector>

// The path is quoted so that one with spaces stays a single word of the command line. If
// CreateProcessA fails, `started` stays false, and waitForExit and closeProgram then leave the
// empty handles alone.
RunningProgram startProgram(const std::string& path) {
  RunningProgram program;
  std::string folder = path.substr(0, path.find_last_of('\\'));
  std::string commandLine = "\"" + path + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  program.started = CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                   folder.c_str(), &startup, &program.process) != 0;
  return program;
}

// Asks for just the rights the other functions need: query for the exit code, terminate for
// closeProgram, synchronize for the waits. There is no thread handle, so `hThread` stays null. A
// window that has gone leaves `id` at 0 and gives a program that is not started.
RunningProgram programOfWindow(HWND window) {
  RunningProgram program;
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  HANDLE process = id ? OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id) : nullptr;
  if (!process) return program;
  program.process.hProcess = process;
  program.process.dwProcessId = id;
  program.started = true;
  return program;
}

// Also gives -1 for a program that was never started. The handles stay open, so closeProgram is
// still needed afterwards.
long waitForExit(RunningProgram& program, DWORD milliseconds) {
  if (!program.started) return -1;
  if (WaitForSingleObject(program.process.hProcess, milliseconds) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(program.process.hProcess, &code);
  return static_cast<long>(code);
}

void closeProgram(RunningProgram& program) {
  if (!program.started) return;
  // A wait of 0 ms only asks whether the process has already ended.
  if (WaitForSingleObject(program.process.hProcess, 0) != WAIT_OBJECT_0) {
    TerminateProcess(program.process.hProcess, 99);
    // TerminateProcess returns before the process is really gone; this wait keeps the caller from
    // going on while it may still hold its files.
    WaitForSingleObject(program.process.hProcess, 5000);
  }
  if (program.process.hThread) CloseHandle(program.process.hThread);
  CloseHandle(program.process.hProcess);
  // Makes a second call do nothing, so the handles are not closed twice.
  program.started = false;
}

namespace {

// What matchWindow looks for, handed through EnumWindows by address. A zero id or a null class
// switches that test off; the title is compared in every search.
struct Search {
  DWORD processId;
  const char* title;
  const char* windowClass;
  int controlId;
  int notControlId;
  HWND found;
};

// TRUE goes on to the next window, FALSE stops at the first match, which also makes EnumWindows
// itself return zero.
BOOL CALLBACK matchWindow(HWND window, LPARAM parameter) {
  Search* search = reinterpret_cast<Search*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if ((search->processId && owner != search->processId) || !IsWindowVisible(window)) return TRUE;
  char text[256] = {}, windowClass[64] = {};
  GetWindowTextA(window, text, sizeof text);
  GetClassNameA(window, windowClass, sizeof windowClass);
  if (lstrcmpA(text, search->title) != 0) return TRUE;
  if (search->windowClass && lstrcmpA(windowClass, search->windowClass) != 0) return TRUE;
  if (search->controlId && !GetDlgItem(window, search->controlId)) return TRUE;
  if (search->notControlId && GetDlgItem(window, search->notControlId)) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

static HWND findMatching(const RunningProgram& program, const char* title, const char* windowClass, int controlId,
                         int notControlId) {
  Search search{program.process.dwProcessId, title, windowClass, controlId, notControlId, nullptr};
  EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND waitForAnyWindow(const char* title, const char* windowClass, DWORD milliseconds) {
  Search search{0, title, windowClass, 0, 0, nullptr};
  // EnumWindows returns zero on failure as well as when the callback stops it, so `found` is
  // checked too.
  waitUntil([&] { return !EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search)) && search.found; }, milliseconds);
  return search.found;
}

HWND findWindow(const RunningProgram& program, const char* title, const char* windowClass, int controlId) {
  return findMatching(program, title, windowClass, controlId, 0);
}

HWND waitForWindow(const RunningProgram& program, const char* title, const char* windowClass, DWORD milliseconds,
                   int controlId) {
  HWND found = nullptr;
  waitUntil([&] { return (found = findWindow(program, title, windowClass, controlId)) != nullptr; }, milliseconds);
  return found;
}

bool waitForWindowGone(HWND window, DWORD milliseconds) {
  // Hidden counts as gone because a dialog may be hidden before it is destroyed.
  return waitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, milliseconds);
}

std::string windowText(HWND window) {
  char text[1024] = {};
  // WM_GETTEXT is sent because GetWindowText cannot read a control of another process. The time
  // limit keeps a hung program from blocking the test; the text is then empty. Longer texts are
  // cut at 1023 characters.
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
  return text;
}

void setWindowText(HWND window, const std::string& text) {
  SendMessageTimeoutA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 5000, nullptr);
}

MessageBoxSeen waitForMessageBox(const RunningProgram& program, const char* caption, DWORD milliseconds,
                                 int notControlId) {
  MessageBoxSeen box;
  // A box can be found in the moment between its creation and its first
  // showing, before its text is in place: it counts once it is visible and
  // its text (the static control 0xFFFF) has been set.
  waitUntil(
      [&] {
        // Each try overwrites both fields, so after a timeout the window is null or the text is
        // empty.
        box.window = findMatching(program, caption, "#32770", 0xFFFF, notControlId);
        if (!box.window || !IsWindowVisible(box.window)) return false;
        HWND text = GetDlgItem(box.window, 0xFFFF);
        box.text = text ? windowText(text) : std::string();
        return !box.text.empty();
      },
      milliseconds);
  return box;
}

bool answerMessageBox(const MessageBoxSeen& box, int buttonId) {
  if (!box.window) return false;
  HWND button = GetDlgItem(box.window, buttonId);
  if (!button) return false;
  // Sends the dialog the notice its button would send, so neither the focus nor the mouse position
  // matters.
  PostMessageA(box.window, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  return waitForWindowGone(box.window, 5000);
}

void pressButton(HWND button) {
  PostMessageA(button, BM_CLICK, 0, 0);
}
