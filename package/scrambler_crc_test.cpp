#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "package/crc32.h"
#include "package/scrambler.h"

TEST(Scramble, TwiceWithTheSameSeedRestoresEveryByte) {
  std::vector<uint8_t> original(1000);
  for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<uint8_t>(i * 7 + 3);
  for (uint32_t seed : {0u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
    std::vector<uint8_t> data = original;
    scramble(data.data(), static_cast<uint32_t>(data.size()), seed);
    // Without this check a scramble that changed nothing would pass the round trip.
    EXPECT_NE(data, original) << seed;
    scramble(data.data(), static_cast<uint32_t>(data.size()), seed);
    EXPECT_EQ(data, original) << seed;
  }
}

TEST(Scramble, FirstByteUsesTheStateAfterOneStepNotTheSeed) {
  uint8_t byte = 0;
  scramble(&byte, 1, 5);
  EXPECT_EQ(byte, static_cast<uint8_t>(5u * scramblerMultiplier + scramblerAddend));
}

// Carries in the multiply and add only move upwards, so the state's low byte depends on the seed's
// low byte alone: 0x12345678 and 0xABCDEF78 share 0x78.
TEST(Scramble, OnlyTheLowEightBitsOfTheSeedMatter) {
  std::vector<uint8_t> a(600, 0x41), b(600, 0x41), c(600, 0x41);
  scramble(a.data(), 600, 0x12345678u);
  scramble(b.data(), 600, 0xABCDEF78u);
  scramble(c.data(), 600, 0x12345679u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST(Scramble, ZeroLengthLeavesTheBufferAlone) {
  uint8_t byte = 0x5A;
  scramble(&byte, 0, 1234);
  EXPECT_EQ(byte, 0x5A);
}

TEST(Crc32, StandardCheckValues) {
  EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32("", 0), 0u);
  EXPECT_EQ(crc32("a", 1), 0xE8B7BE43u);
  EXPECT_EQ(crc32("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
}

// Against the bitwise definition (bits reversed in and out, polynomial
// 0x04C11DB7 shifted left), over every length up to 80 and every start
// within a word, so that each part of the fast form is checked.
TEST(Crc32, MatchesTheBitwiseDefinition) {
  auto reverse = [](uint32_t v, int bits) {
    uint32_t r = 0;
    for (int i = 0; i < bits; ++i) r |= ((v >> i) & 1) << (bits - 1 - i);
    return r;
  };
  auto bitwise = [&](const uint8_t* p, size_t n) {
    uint32_t reg = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
      reg ^= reverse(p[i], 8) << 24;
      for (int k = 0; k < 8; ++k) reg = reg & 0x80000000u ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
    }
    return ~reverse(reg, 32);
  };
  uint8_t data[96];
  for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i * 167 + (i >> 3) * 29 + 5);
  for (size_t start = 0; start < 8; ++start)
    for (size_t n = 0; start + n <= 88 && n <= 80; ++n)
      EXPECT_EQ(crc32(data + start, n), bitwise(data + start, n)) << start << " " << n;
}

TEST(Crc32, UpdateContinuesOverSplitInput) {
  const char* text = "The quick brown fox jumps over the lazy dog";
  uint32_t whole = crc32(text, 43);
  // Splits 0 and 43 cover an empty first and an empty second piece.
  for (size_t split = 0; split <= 43; ++split)
    EXPECT_EQ(crc32Update(crc32(text, split), text + split, 43 - split), whole) << split;
}
