// The data-block checksum against the test builder's longhand form (words
// of four bytes, least significant first, then the one to three bytes left
// over packed high byte first), over every length up to 40 and every start
// within eight bytes, so that each part of the word-wise form is checked.
#include <gtest/gtest.h>

#include "support/hand_cabinet.h"
#include "unpack/cabinet_checksum.h"

namespace {

TEST(CabinetChecksum, MatchesTheLonghandFormAtEveryLengthAndStart) {
  uint8_t data[48];
  for (uint32_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i * 73 + 11);
  for (uint32_t start = 0; start < 8; ++start)
    for (uint32_t n = 0; n <= 40; ++n)
      EXPECT_EQ(cabinetChecksum(data + start, n, 0x5EED0000u + n), hand::checksum(data + start, n, 0x5EED0000u + n))
          << start << " " << n;
}

}  // namespace
