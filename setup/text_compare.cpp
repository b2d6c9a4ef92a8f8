// ASCII comparisons without regard to case (portable).
#include "setup/text_compare.h"

#include <cstring>

// Folds only A to Z and compares byte by byte, so bytes outside ASCII, such as accented letters,
// must match exactly.
static char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(const char* a, const char* b) {
  // If b ends first, its NUL differs from *a and stops the loop before either pointer passes its
  // end.
  while (*a && lowerAscii(*a) == lowerAscii(*b)) {
    ++a;
    ++b;
  }
  // For "ab" and "abc" this compares NUL with 'c' and gives false.
  return lowerAscii(*a) == lowerAscii(*b);
}

bool startsWithIgnoringCase(const char* text, size_t textLength, const char* prefix) {
  size_t length = std::strlen(prefix);
  // Checked first so that the loop stays within textLength; text needs no NUL.
  if (textLength < length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (lowerAscii(text[i]) != lowerAscii(prefix[i])) return false;
  }
  return true;
}
