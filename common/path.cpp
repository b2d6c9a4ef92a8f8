// Path helpers on plain char buffers (portable).
#include "common/path.h"

#include <cstring>

const char* fileNamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    // A path ending in a separator leaves `name` on the NUL, so the result is empty, not null.
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  }
  return name;
}

void folderPart(char* path) {
  char* cut = path;
  for (char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') cut = p + 1;
  }
  *cut = '\0';
}

void addBackslash(char* path, size_t size) {
  size_t length = std::strlen(path);
  if (length == 0) return;
  char last = path[length - 1];
  if (last == '\\' || last == '/') return;
  // Two more bytes are needed, separator and NUL: "abc" fits in 5 bytes but stays unchanged in 4.
  if (length + 2 > size) return;
  path[length] = '\\';
  path[length + 1] = '\0';
}
