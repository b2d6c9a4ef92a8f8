// The package's switches: /? (usage), /Q (quiet: no window, outcome only
// in the exit code), /D:folder (extract there; spaces allowed, quotes
// optional), /X (extract only: no command, no removal).
#pragma once

#include "extractor/wide_text.h"

struct Options {
  bool help;
  bool quiet;
  bool extractOnly;
  bool bad;  // an unknown switch or a /D without a folder
  wchar_t badArgument[32];       // when bad: the argument that was not understood, as given (cut)
  wchar_t folder[pathCapacity];  // empty unless /D was given
};

void parseCommandLine(const wchar_t* line, Options* options);
