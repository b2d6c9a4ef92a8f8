/*
 * Splits the argument off a command line, bounds a window coordinate and checks a stored value,
 * all without state.
 */
#include "builder/shell_rules.h"

const char* commandLineArgument(const char* commandLine) {
  const char* p = commandLine;
  if (!p) return nullptr;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p != '"') return nullptr;
    ++p;
  } else {
    while (*p && *p != ' ') ++p;
  }
  while (*p == ' ') ++p;
  return *p ? p : nullptr;
}

int32_t clampWindowCoordinate(int32_t value, int32_t screenSize) {
  // A screen of 1920 gives a limit of 1820, so 1900 becomes 1820.
  int32_t limit = screenSize - 100;
  if (value >= limit) return limit;
  return value <= 0 ? 0 : value;
}

bool startupValueUsable(uint32_t type, size_t size) {
  return type == registryTypeBinary && size == startupSettingsSize;
}
