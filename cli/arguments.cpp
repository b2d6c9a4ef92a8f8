// Command-line helpers the verbs share.
#include "cli/arguments.h"

#include <cstdio>
#include <cstring>

#include "cli/text_convert.h"

// Parses and checks option text for the verbs, writing a result through the caller's pointer only
// when the text matched or was accepted. parseNumber does the reading for both parseJobs and
// parseCodePage, which add their own ranges, and takeOption walks argv by moving the caller's
// index.
const char versionText[] = "tolvex-cli 1.10";

bool parseNumber(const char* text, uint64_t low, uint64_t high, uint64_t* value) {
  if (!text || !*text) return false;
  unsigned base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
    if (!*text) return false;
  }
  uint64_t n = 0;
  for (const char* p = text; *p; ++p) {
    unsigned digit;
    if (*p >= '0' && *p <= '9') digit = static_cast<unsigned>(*p - '0');
    else if (base == 16 && *p >= 'a' && *p <= 'f') digit = static_cast<unsigned>(*p - 'a' + 10);
    else if (base == 16 && *p >= 'A' && *p <= 'F') digit = static_cast<unsigned>(*p - 'A' + 10);
    else return false;
    // Tests before multiplying, because an overflowed n would wrap and could land inside the
    // range. In base 10, n = 1844674407370955161 may still take the digit 5, which gives
    // UINT64_MAX, but not 6.
    if (n > (UINT64_MAX - digit) / base) return false;
    n = n * base + digit;
  }
  if (n < low || n > high) return false;
  *value = n;
  return true;
}

bool takeOption(int argc, char** argv, int* i, const char* name, const char** value) {
  const char* arg = argv[*i];
  size_t length = std::strlen(name);
  // Only a prefix has matched so far; the character behind it decides. For "--info", the argument
  // "--info=x" carries its value, "--info" takes the next argument, and "--information" is no
  // match and leaves *i alone.
  if (std::strncmp(arg, name, length) != 0) return false;
  if (arg[length] == '=') {
    *value = arg + length + 1;
    *i += 1;
    return true;
  }
  if (arg[length] != '\0') return false;
  *value = *i + 1 < argc ? argv[*i + 1] : nullptr;
  *i += *value ? 2 : 1;
  return true;
}

bool parseJobs(const char* text, unsigned* jobs) {
  uint64_t n = 0;
  if (!parseNumber(text, 1, 64, &n)) return false;
  *jobs = static_cast<unsigned>(n);
  return true;
}

bool isHelpOption(const char* arg) { return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0; }

bool isVersionOption(const char* arg) { return std::strcmp(arg, "-V") == 0 || std::strcmp(arg, "--version") == 0; }

int printVersion() {
  std::printf("%s\n", versionText);
  return 0;
}

bool parseCodePage(const char* text, const char* verb, unsigned* codePage) {
  uint64_t n = 0;
  if (!text || !parseNumber(text, 1, 65535, &n)) {
    std::fprintf(stderr, "tolvex-cli %s: --codepage needs a code page number, such as 1252, not '%s'\n", verb,
                 text ? text : "");
    return false;
  }
  if (!knownCodePage(static_cast<unsigned>(n))) {
    std::fprintf(stderr, "tolvex-cli %s: code page %s is not known here\n", verb, text);
    return false;
  }
  *codePage = static_cast<unsigned>(n);
  return true;
}
