// Table-driven, reflected form of the CRC (polynomial 0xEDB88320 is
// 0x04C11DB7 bit-reversed), which gives the same values as the bitwise one.
// Eight bytes at a time through eight tables ("slicing"): table k gives the
// CRC of a byte followed by k zero bytes. The extractor, built for size,
// checks only its own image and settings with it (43 KB), so it goes bit by
// bit and carries no table at all.
#include "package/crc32.h"

#if defined(__OPTIMIZE_SIZE__)

uint32_t crc32Update(uint32_t crc, const void* buffer, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  uint32_t c = ~crc;
  for (; length; --length, ++p) {
    c ^= *p;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

#else

namespace {

constexpr unsigned tableCount = 8;

struct CrcTables {
  uint32_t entry[tableCount][256];
  constexpr CrcTables() : entry() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entry[0][n] = c;
    }
    for (unsigned t = 1; t < tableCount; ++t)
      for (uint32_t n = 0; n < 256; ++n) entry[t][n] = entry[0][entry[t - 1][n] & 0xFF] ^ (entry[t - 1][n] >> 8);
  }
};

constexpr CrcTables tables;

}  // namespace

uint32_t crc32Update(uint32_t crc, const void* buffer, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  uint32_t c = ~crc;
  const auto& t = tables.entry;
  for (; length >= 8; length -= 8, p += 8) {
    const uint32_t low = c ^ (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    const uint32_t high = p[4] | p[5] << 8 | p[6] << 16 | static_cast<uint32_t>(p[7]) << 24;
    c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
        t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; length; --length, ++p) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return ~c;
}

#endif

uint32_t crc32(const void* buffer, size_t length) { return crc32Update(0, buffer, length); }
