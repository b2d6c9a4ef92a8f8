#include "builder/page_rules.h"

#include <cstring>

bool completePackageName(char* name, size_t size) {
  size_t length = std::strlen(name);
  if (length >= 4 && name[length - 4] == '.') return false;
  static const char extension[] = ".exe";
  const size_t extensionLength = sizeof extension - 1;
  if (size < extensionLength + 1) return false;
  // With size 260, a 259-character name is cut to 255, so ".exe" and the terminator fill the
  // buffer exactly.
  if (length + extensionLength > size - 1) length = size - 1 - extensionLength;
  std::memcpy(name + length, extension, sizeof extension);
  return true;
}

bool filesNextAllowed(size_t nameLength, size_t fileCount, bool encrypt, size_t passwordLength) {
  return nameLength > 0 && fileCount > 0 && (!encrypt || passwordLength > 0);
}

bool removeOptionAllowed(size_t commandLength) {
  return commandLength > 0;
}
