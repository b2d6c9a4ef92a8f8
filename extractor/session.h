// One run of the extractor: the switches, the package and its settings in
// UTF-16, and the unpacker.
#pragma once

#include "extractor/command_line.h"
#include "extractor/unpacker.h"

struct Session {
  Options options;
  Unpacker unpacker;
  wchar_t caption[128];
  wchar_t infoText[256];
  wchar_t command[pathCapacity];
  HWND dialog;
  HWND progressBar;
  bool busy;
  bool cancelRequested;
};

// The window path: shows the package's window and unpacks when the user
// presses Extract. Returns exitOk once the files are written, else the
// failure's exit code (a message has been shown).
int runWindow(Session* session);

// Converts a password typed or taken from the environment to the package's
// ANSI code page, the bytes the builder hashed; a longer one counts by its
// first 63 bytes (usablePasswordLength).
int passwordBytes(const wchar_t* password, char* out, int capacity);
