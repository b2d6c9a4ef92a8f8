// The progress line of cab and build.
#include "cli/progress_line.h"

#include <cstdio>
#include <cstring>

#include "cli/file_callbacks.h"

bool takeProgressOption(const char* arg, ProgressChoice* choice) {
  if (std::strcmp(arg, "--progress") == 0) *choice = progressOn;
  else if (std::strcmp(arg, "--no-progress") == 0) *choice = progressOff;
  else return false;
  return true;
}

ProgressLine::ProgressLine(const char* verb, ProgressChoice choice)
    : verb_(verb), enabled_(choice == progressOn || (choice == progressAuto && cliStderrIsTerminal())) {}

void ProgressLine::start(const char* phase, uint64_t total) {
  phase_ = phase;
  done_ = 0;
  total_ = total;
  permille_ = -1;
  show();
}

void ProgressLine::advance(uint64_t bytes) {
  done_ += bytes;
  show();
}

void ProgressLine::show() {
  if (!enabled_) return;
  int now = total_ ? static_cast<int>((done_ > total_ ? total_ : done_) * 1000 / total_) : 1000;
  if (now == permille_) return;
  permille_ = now;
  shown_ = true;
  char bar[31];
  int filled = now * 30 / 1000;
  for (int i = 0; i < 30; ++i) bar[i] = i < filled ? '#' : '.';
  bar[30] = '\0';
  std::fprintf(stderr, "\rtolvex-cli %s: %-11s [%s] %3d%%", verb_, phase_, bar, now / 10);
  std::fflush(stderr);
}

void ProgressLine::end(bool complete) {
  if (complete && shown_) {
    done_ = total_;
    show();
  }
  if (shown_) std::fputc('\n', stderr);
  shown_ = false;
}
