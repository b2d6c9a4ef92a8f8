// Windows runs a console control handler on a thread of its own: it
// removes the staged files (opened with FILE_SHARE_DELETE, so that they go
// while still open) and leaves the event to the default handler, which
// ends the process.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "cli/signal_cleanup.h"
#include "cli/staged_files.h"

namespace {

std::atomic<const char*> activeVerb{nullptr};

BOOL WINAPI onConsoleEvent(DWORD) {
  const char* verb = activeVerb.load();
  if (!verb) return FALSE;
  removeAllStagedFilesAndHold();
  std::fprintf(stderr, "\ntolvex-cli %s: interrupted\n", verb);
  std::fflush(stderr);
  return FALSE;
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
