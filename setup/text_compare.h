// ASCII comparisons without regard to case, independent of the C locale
// (file names and section headers are compared the way the shell does for
// plain ASCII names).
#pragma once

#include <cstddef>

bool equalsIgnoringCase(const char* a, const char* b);
// True when the first `length` bytes of `text` equal `prefix` (of that
// length) without regard to case; false when `text` is shorter.
bool startsWithIgnoringCase(const char* text, size_t textLength, const char* prefix);
