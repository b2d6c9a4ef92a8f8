// The ending signals are blocked in every thread of the run and taken by one
// watcher thread with sigwaitinfo, so the clean-up runs as ordinary code:
// it takes the staged files' lock (no file is half made then), removes
// them, and raises the signal again with its default action.
#include "cli/signal_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "cli/staged_files.h"

namespace {

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

std::atomic<const char*> activeVerb{nullptr};
sigset_t watchedSignals;
sigset_t maskBefore;

void say(const char* verb) {
  char line[96];
  int n = std::snprintf(line, sizeof line, "%stolvex-cli %s: interrupted\n", isatty(2) ? "\n" : "", verb);
  if (n > 0 && write(2, line, static_cast<size_t>(n)) < 0) return;
}

void watch() {
  for (;;) {
    siginfo_t info;
    int number = sigwaitinfo(&watchedSignals, &info);
    if (number < 0) continue;
    const char* verb = activeVerb.load();
    removeAllStagedFilesAndHold();
    if (verb && number != SIGPIPE) say(verb);
    std::signal(number, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, number);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(number);
    _exit(128 + number);
  }
}

}  // namespace

SignalCleanup::SignalCleanup(const char* verb) {
  static bool watching = false;
  if (!watching) {
    sigemptyset(&watchedSignals);
    for (int number : endingSignals) {
      struct sigaction current;
      if (sigaction(number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
        sigaddset(&watchedSignals, number);
    }
  }
  pthread_sigmask(SIG_BLOCK, &watchedSignals, &maskBefore);
  activeVerb = verb;
  if (!watching) {
    watching = true;
    std::thread(watch).detach();
  }
}

SignalCleanup::~SignalCleanup() {
  activeVerb = nullptr;
  // A SIGPIPE that a write of this thread raised itself (standard error
  // closed, say) waits on it alone; the write already failed with EPIPE, and
  // the run went on or failed on its own. Dropped, so that unblocking does
  // not end the process after the run.
  if (sigismember(&watchedSignals, SIGPIPE)) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    timespec now{0, 0};
    while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr);
}
