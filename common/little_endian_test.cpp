/*
 * Checks that 32-bit and 16-bit values are stored lowest byte first and read back unchanged from
 * one buffer.
 */
#include "common/little_endian.h"

#include <gtest/gtest.h>

TEST(LittleEndian, StoresLowByteFirstAndReadsBack) {
  uint8_t bytes[4] = {};
  putLe32(bytes, 0x12345678u);
  EXPECT_EQ(bytes[0], 0x78);
  EXPECT_EQ(bytes[3], 0x12);
  EXPECT_EQ(getLe32(bytes), 0x12345678u);
  putLe16(bytes, 0xBEEF);
  EXPECT_EQ(bytes[0], 0xEF);
  EXPECT_EQ(bytes[1], 0xBE);
  EXPECT_EQ(getLe16(bytes), 0xBEEF);
}
