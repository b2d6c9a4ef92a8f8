// Windows runs a console control handler on a thread of its own: it
// removes the staged files (opened with FILE_SHARE_DELETE, so that they go
// once the process has closed them) and ends the process at once with
// STATUS_CONTROL_C_EXIT, the code the system's own handler ends a program
// with, so that the run never reads as a success (Wine's default handler
// ends it with 0) and no other thread goes on writing meanwhile.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "cli/console_output.h"
#include "cli/signal_cleanup.h"
#include "cli/staged_files.h"

namespace {

std::atomic<const char*> activeVerb{nullptr};

BOOL WINAPI onConsoleEvent(DWORD) {
  const char* verb = activeVerb.load();
  if (!verb) return FALSE;
  removeAllStagedFilesAndHold();
  std::fprintf(stderr, "\ntolvex-cli %s: interrupted\n", verb);
  finishConsoleOutput();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

}  // namespace

SignalCleanup::SignalCleanup(const char* verb) {
  activeVerb = verb;
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

SignalCleanup::~SignalCleanup() {
  SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  activeVerb = nullptr;
}
