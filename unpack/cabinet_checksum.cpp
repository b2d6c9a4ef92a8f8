#include "unpack/cabinet_checksum.h"

uint32_t cabinetChecksum(const uint8_t* bytes, uint32_t length, uint32_t seed) {
  // The XOR of the 32-bit words, taken eight bytes at a time: the low half
  // of the 64-bit XOR gathers the even words, the high half the odd ones.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are loaded as little-endian");
  uint64_t wide = 0;
  uint32_t words = length / 4;
#if !defined(__OPTIMIZE_SIZE__)  // the extractor keeps the short form
  for (; words >= 2; words -= 2, bytes += 8) {
    uint64_t v;
    __builtin_memcpy(&v, bytes, 8);
    wide ^= v;
  }
#endif
  uint32_t sum = seed ^ static_cast<uint32_t>(wide) ^ static_cast<uint32_t>(wide >> 32);
  for (; words; --words, bytes += 4) {
    uint32_t v;
    __builtin_memcpy(&v, bytes, 4);
    sum ^= v;
  }
  uint32_t tail = 0;
  switch (length & 3) {
    case 3: tail = static_cast<uint32_t>(bytes[0]) << 16 | static_cast<uint32_t>(bytes[1]) << 8 | bytes[2]; break;
    case 2: tail = static_cast<uint32_t>(bytes[0]) << 8 | bytes[1]; break;
    case 1: tail = bytes[0]; break;
  }
  return sum ^ tail;
}

uint32_t dataBlockChecksum(const uint8_t* header, uint32_t headerSize, const uint8_t* data, uint32_t length) {
  // Skips the first four header bytes, which hold the stored checksum itself.
  return cabinetChecksum(header + 4, headerSize - 4, cabinetChecksum(data, length, 0));
}
