#include "package/format_size.h"

void formatSize(uint32_t value, char* out) {
  // Digits are produced from the right; a comma goes in before every
  // fourth digit, then the text is reversed into place.
  char reversed[16];
  int length = 0;
  int digits = 0;
  do {
    if (digits > 0 && digits % 3 == 0) reversed[length++] = ',';
    reversed[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
    ++digits;
  } while (value != 0);
  for (int i = 0; i < length; ++i) out[i] = reversed[length - 1 - i];
  out[length] = '\0';
}
