// programFolder: where the running program lies (help file, History folder).
#include <windows.h>

#include "common/path.h"

#include <cstring>

size_t programFolder(char* buffer, size_t size) {
  if (size == 0) return 0;
  DWORD length = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
  if (length == 0 || length >= size) {
    buffer[0] = '\0';
    return 0;
  }
  folderPart(buffer);
  return std::strlen(buffer);
}
