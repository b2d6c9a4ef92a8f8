#include "extractor/free_space.h"

#include "extractor/wide_text.h"

bool volumeFreeSpace(const wchar_t* folder, uint64_t* bytes) {
  wchar_t path[pathCapacity];
  if (!wideCopy(path, pathCapacity, folder)) return false;
  int length = wideLength(path);
  for (;;) {
    ULARGE_INTEGER available;
    if (GetDiskFreeSpaceExW(path, &available, nullptr, nullptr)) {
      *bytes = available.QuadPart;
      return true;
    }
    // Up one folder: separators at the end first, then the last name.
    while (length > 0 && path[length - 1] == '\\') --length;
    while (length > 0 && path[length - 1] != '\\') --length;
    if (length == 0) return false;
    path[length] = 0;
  }
}
