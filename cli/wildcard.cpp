// Shell-style pattern matching without the C library's fnmatch, which the
// Windows build lacks.
#include "cli/wildcard.h"

namespace {

char fold(char c, bool ignoreCase) { return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Matches the set that starts after '[' at pattern[*at]; moves *at past
// its ']'. A '[' without a closing ']' stands for itself (returns -1).
int matchSet(const std::string& pattern, size_t* at, char c, bool ignoreCase) {
  size_t i = *at;
  bool negate = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negate) ++i;
  bool found = false;
  bool first = true;
  for (; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
    char low = fold(pattern[i], ignoreCase), high = low;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      high = fold(pattern[i + 2], ignoreCase);
      i += 3;
    } else {
      ++i;
    }
    char x = fold(c, ignoreCase);
    if (x >= low && x <= high) found = true;
  }
  if (i >= pattern.size()) return -1;
  *at = i + 1;
  return found != negate ? 1 : 0;
}

}  // namespace

bool wildcardMatch(const std::string& pattern, const std::string& text, bool ignoreCase) {
  // Backtracking to the last '*' is enough: a later '*' can always take
  // over what an earlier one would have to give back.
  size_t p = 0, t = 0, starP = std::string::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      char c = pattern[p];
      if (c == '*') {
        starP = ++p;
        starT = t;
        continue;
      }
      if (c == '?') {
        ++p, ++t;
        continue;
      }
      if (c == '[') {
        size_t after = p + 1;
        int set = matchSet(pattern, &after, text[t], ignoreCase);
        if (set == 1) {
          p = after, ++t;
          continue;
        }
        if (set == -1 && text[t] == '[') {
          ++p, ++t;
          continue;
        }
      } else {
        size_t next = p + 1;
#ifndef _WIN32
        if (c == '\\' && next < pattern.size()) c = pattern[next++];
#endif
        if (fold(c, ignoreCase) == fold(text[t], ignoreCase)) {
          p = next, ++t;
          continue;
        }
      }
    }
    if (starP == std::string::npos) return false;
    p = starP;
    t = ++starT;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool hasWildcard(const std::string& text) { return text.find_first_of("*?[") != std::string::npos; }
