// Small wide-string helpers for the extractor, which links no C runtime.
// Buffers are fixed arrays; every append is cut to the buffer's size.
#pragma once

#include <windows.h>

// Paths in their "\\?\" form may run to 32,767 characters.
constexpr int pathCapacity = 32768;

inline int wideLength(const wchar_t* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// Appends `s` (or its first `count` characters) to `buffer` of `capacity`
// characters; false when it does not fit (the buffer keeps what fitted).
bool wideAppend(wchar_t* buffer, int capacity, const wchar_t* s, int count = -1);

inline bool wideCopy(wchar_t* buffer, int capacity, const wchar_t* s) {
  buffer[0] = 0;
  return wideAppend(buffer, capacity, s);
}

// Appends `value` in decimal.
void wideAppendNumber(wchar_t* buffer, int capacity, unsigned value);

// Case-insensitive comparison of the first `count` characters (ASCII letters only).
bool wideStartsWithNoCase(const wchar_t* s, const wchar_t* prefix);

// Converts a string of the package (ANSI code page, or UTF-8) to UTF-16;
// false for a UTF-8 string that is not well formed.
bool toWide(const char* s, UINT codePage, wchar_t* out, int capacity);
