// Byte copies and fills without the C library, so that the readers also
// build into the extractor, which links no runtime.
#pragma once

#include <cstdint>

inline void copyBytes(void* to, const void* from, uint32_t length) {
  uint8_t* d = static_cast<uint8_t*>(to);
  const uint8_t* s = static_cast<const uint8_t*>(from);
  while (length--) *d++ = *s++;
}

inline void fillBytes(void* to, uint8_t value, uint32_t length) {
  uint8_t* d = static_cast<uint8_t*>(to);
  while (length--) *d++ = value;
}
