// Table-driven, reflected form of the CRC (polynomial 0xEDB88320 is
// 0x04C11DB7 bit-reversed), which gives the same values as the bitwise one.
#include "package/crc32.h"

namespace {

struct CrcTable {
  uint32_t entry[256];
  constexpr CrcTable() : entry() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entry[n] = c;
    }
  }
};

constexpr CrcTable table;

}  // namespace

uint32_t crc32Update(uint32_t crc, const void* buffer, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  uint32_t c = ~crc;
  for (size_t i = 0; i < length; ++i) c = table.entry[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

uint32_t crc32(const void* buffer, size_t length) { return crc32Update(0, buffer, length); }
