/*
 * Computes block checksums by XOR, chaining calls through the seed: the data's sum seeds the
 * header's.
 */
#include "unpack/cabinet_checksum.h"

uint32_t cabinetChecksum(const uint8_t* bytes, uint32_t length, uint32_t seed) {
  uint32_t sum = seed;
  uint32_t words = length / 4;
  for (uint32_t i = 0; i < words; ++i, bytes += 4)
    sum ^= static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  uint32_t tail = 0;
  // The bytes 01 02 03 left over give 0x010203, the reverse of the order used in whole words.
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
