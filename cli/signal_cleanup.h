// Stopping build or cab by a signal without leaving anything behind. While
// a SignalCleanup lives, the signals that end a process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, and SIGPIPE sent by another process; Ctrl-C, Ctrl-Break
// and closing the console on Windows) first remove every staged file
// (staged_files.h), say "tolvex-cli VERB: interrupted", and then end the
// process as the signal itself would have. A signal the process was started
// with ignored stays ignored. signal_cleanup_posix.cpp and
// signal_cleanup_win32.cpp hold the platform's side.
#pragma once

class SignalCleanup {
 public:
  // Before the run starts any thread: they inherit what it sets up.
  explicit SignalCleanup(const char* verb);
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;
};
