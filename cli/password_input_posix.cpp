// readPasswordLine with termios: echo off while a terminal types it.
#include "cli/password_input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

bool readPasswordLine(std::string* password) {
  termios saved{};
  bool terminal = isatty(0) == 1 && tcgetattr(0, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // ECHONL still echoes the Enter key's newline, so later output starts on a fresh line.
    quiet.c_lflag |= ECHONL;
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    tcsetattr(0, TCSAFLUSH, &quiet);
  }
  int c;
  bool any = false;
  while ((c = std::getchar()) != EOF) {
    any = true;
    if (c == '\n') break;
    // Excess bytes are dropped, but the line is read to its end.
    if (password->size() <= 1024) password->push_back(static_cast<char>(c));
  }
  // An empty line sets `any` and succeeds; immediate end of input fails.
  bool ok = any && !std::ferror(stdin);
  if (terminal) tcsetattr(0, TCSAFLUSH, &saved);
  if (!password->empty() && password->back() == '\r') password->pop_back();
  return ok;
}
