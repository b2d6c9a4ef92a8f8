// readPasswordLine on a Windows console: echo off while it is typed.
#include "cli/password_input.h"

#include <windows.h>

#include <cstdio>

bool readPasswordLine(std::string* password) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  // GetConsoleMode fails for a pipe or file, which then gets no prompt.
  bool console = input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &saved);
  if (console) {
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  }
  int c;
  bool any = false;
  while ((c = std::getchar()) != EOF) {
    any = true;
    if (c == '\n') break;
    if (password->size() <= 1024) password->push_back(static_cast<char>(c));
  }
  bool ok = any && !std::ferror(stdin);
  if (console) {
    SetConsoleMode(input, saved);
    // With echo off the Enter key printed nothing, so the line is ended here.
    std::fputc('\n', stderr);
  }
  // Drops the carriage return of a CRLF line end, which would otherwise become part of the
  // password.
  if (!password->empty() && password->back() == '\r') password->pop_back();
  return ok;
}
