// The data-block checksum against its definition, byte by byte: words of
// four bytes, least significant first, then the one to three bytes left
// over packed high byte first; over every length up to 40 and every start
// within eight bytes, so that each part of the word-wise form is checked.
#include <gtest/gtest.h>

#include "unpack/cabinet_checksum.h"

namespace {

uint32_t byByte(const uint8_t* p, uint32_t n, uint32_t seed) {
  uint32_t sum = seed;
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) sum ^= p[i] | p[i + 1] << 8 | p[i + 2] << 16 | static_cast<uint32_t>(p[i + 3]) << 24;
  uint32_t tail = 0;
  for (; i < n; ++i) tail = tail << 8 | p[i];
  return sum ^ tail;
}

TEST(CabinetChecksum, MatchesTheDefinitionAtEveryLengthAndStart) {
  uint8_t data[48];
  for (uint32_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i * 73 + 11);
  for (uint32_t start = 0; start < 8; ++start)
    for (uint32_t n = 0; n <= 40; ++n)
      EXPECT_EQ(cabinetChecksum(data + start, n, 0x5EED0000u + n), byByte(data + start, n, 0x5EED0000u + n))
          << start << " " << n;
}

}  // namespace
