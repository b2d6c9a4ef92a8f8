// The one progress line of the verbs that draw one (cab, build): on
// standard error, redrawn in place, "tolvex-cli VERB: PHASE [####....] 42%".
// Shown on a terminal unless --no-progress; --progress shows it anyway.
#pragma once

#include <cstdint>

enum ProgressChoice { progressAuto, progressOn, progressOff };

// Matches --progress or --no-progress at `arg`.
bool takeProgressOption(const char* arg, ProgressChoice* choice);

class ProgressLine {
 public:
  ProgressLine(const char* verb, ProgressChoice choice);
  void start(const char* phase, uint64_t total);
  void advance(uint64_t bytes);
  // Ends the line (after a last 100% when `complete`); a message that
  // follows starts on a line of its own.
  void end(bool complete);

 private:
  void show();
  const char* verb_;
  bool enabled_;
  bool shown_ = false;
  const char* phase_ = "";
  uint64_t done_ = 0;
  uint64_t total_ = 0;
  int permille_ = -1;
};
