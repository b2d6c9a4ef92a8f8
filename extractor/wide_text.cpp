/*
 * Builds, compares and converts zero-terminated UTF-16 text in the caller's fixed buffers. Numbers
 * are added through wideAppend, so they are cut to the capacity like other text.
 */
#include "extractor/wide_text.h"

bool wideAppend(wchar_t* buffer, int capacity, const wchar_t* s, int count) {
  int at = wideLength(buffer);
  if (count < 0) count = wideLength(s);
  // Strictly less, because the terminator needs a place: with capacity 8 and 5 characters held, 2
  // more fit, while 3 are cut to 8 - 1 - 5 = 2.
  bool fits = at + count < capacity;
  if (!fits) count = capacity - 1 - at;
  for (int i = 0; i < count; ++i) buffer[at + i] = s[i];
  buffer[at + count] = 0;
  return fits;
}

void wideAppendNumber(wchar_t* buffer, int capacity, unsigned value) {
  wchar_t digits[12];
  int n = 0;
  // Digits come out lowest first, 305 as 5, 0, 3, and the body runs once even for 0.
  do {
    digits[n++] = static_cast<wchar_t>('0' + value % 10);
    value /= 10;
  } while (value);
  wchar_t text[12];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = 0;
  wideAppend(buffer, capacity, text);
}

bool wideStartsWithNoCase(const wchar_t* s, const wchar_t* prefix) {
  for (int i = 0; prefix[i]; ++i) {
    wchar_t a = s[i], b = prefix[i];
    if (a >= 'a' && a <= 'z') a = static_cast<wchar_t>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<wchar_t>(b - 32);
    if (a != b) return false;
  }
  return true;
}

bool toWide(const char* s, UINT codePage, wchar_t* out, int capacity) {
  out[0] = 0;
  if (!s[0]) return true;
  int n = MultiByteToWideChar(codePage, codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, s, -1, out, capacity);
  if (n <= 0) {
    out[0] = 0;
    return false;
  }
  return true;
}
