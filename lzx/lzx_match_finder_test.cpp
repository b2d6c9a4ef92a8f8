// The match finder on bytes placed straight into a fresh encoder's window.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lzx/lzx_encoder.h"
#include "lzx/testing/lzx_test_support.h"

using namespace lzxtest;
using lzx::findMatches;

namespace {

int noDeliver(void*, const uint8_t*, int, int) { return 0; }

struct Finder {
  LzxCompressor* h = nullptr;
  lzx::LzxEncoder* e = nullptr;
  uint32_t start = 0;
  explicit Finder(uint32_t window = 1u << 15) {
    const uint32_t maxBlock = 32768;
    uint32_t maxOut;
    EXPECT_EQ(lzxCreate(&maxBlock, {window, 65536}, countingAlloc, countingFree, &maxOut, &h,
                        noDeliver, nullptr),
              resultOk);
    e = h->encoder;
    start = e->windowSize;
  }
  ~Finder() { lzxDestroy(h); }
  void put(uint32_t offset, const std::vector<uint8_t>& bytes) {
    std::memcpy(lzx::at(*e, start + offset), bytes.data(), bytes.size());
  }
  // Searches every position from `from` up to `to` (exclusive).
  void searchAll(uint32_t from, uint32_t to) {
    for (uint32_t p = from; p < to; ++p) findMatches(*e, start + p);
  }
  uint32_t find(uint32_t offset) { return findMatches(*e, start + offset); }
  uint32_t off(uint32_t len) const { return lzx::lengthOffset(*e, len); }
};

std::vector<uint8_t> periodic(size_t n, size_t period, uint32_t seed) {
  const auto unit = randomBytes(period, seed);
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = unit[i % period];
  return v;
}

TEST(LzxMatchFinder, FirstPairFindsNothingEvenWhenR0Matches) {
  Finder f;
  f.put(0, {'a', 'b', 'c', 'd'});
  f.put(10, {'a', 'b', 'c', 'd'});
  f.e->parseR[0] = 10;  // p - R0 holds the same bytes, but was never placed
  EXPECT_EQ(f.find(10), 0u);
}

TEST(LzxMatchFinder, WindowLimit) {
  // A node windowSize - 4 back is out of reach; windowSize - 5 back is found.
  for (uint32_t back : {32764u, 32763u}) {
    Finder f;
    f.put(0, {'q', 'z', 'w', 1});
    f.put(back, {'q', 'z', 'w', 2});
    EXPECT_EQ(f.find(0), 0u);
    const uint32_t L = f.find(back);
    if (back == 32764) {
      EXPECT_EQ(L, 0u);
    } else {
      EXPECT_EQ(L, 3u);
      EXPECT_EQ(f.off(2), back + 2);
      EXPECT_EQ(f.off(3), back + 2);
    }
  }
}

TEST(LzxMatchFinder, MatchesStopBeforeTheFrameEnd) {
  Finder f;
  f.put(0, periodic(40000, 1000, 5));
  f.searchAll(0, 32765);
  EXPECT_EQ(f.find(32765), 2u);
  EXPECT_EQ(f.find(32766), 0u);
  EXPECT_EQ(f.find(32767), 0u);
  EXPECT_EQ(f.find(32768), 257u);  // a new frame: the full length again
}

TEST(LzxMatchFinder, LongMatchReplacesItsCandidate) {
  Finder f;
  f.put(0, periodic(2000, 1000, 6));
  EXPECT_EQ(f.find(0), 0u);
  lzx::lesserOf(*f.e, f.start) = 0;
  const uint32_t L = f.find(1000);
  EXPECT_EQ(L, 257u);
  EXPECT_EQ(f.off(257), 1002u);
  EXPECT_EQ(f.off(2), 1002u);
  // Position 1000 took position 0's place: the bucket head, with no children.
  const uint8_t* p = lzx::at(*f.e, f.start + 1000);
  EXPECT_EQ(f.e->heads[p[0] | p[1] << 8], f.start + 1000);
  EXPECT_EQ(lzx::lesserOf(*f.e, f.start + 1000), 0u);
  EXPECT_EQ(lzx::greaterOf(*f.e, f.start + 1000), 0u);
}

TEST(LzxMatchFinder, RepeatOffsetsTakeTheLengthsTheyReach) {
  {
    // R0 matches the full length: every length carries code 0.
    Finder f;
    f.put(0, periodic(2000, 1000, 7));
    f.find(0);
    f.e->parseR[0] = 1000;
    EXPECT_EQ(f.find(1000), 257u);
    for (uint32_t len = 2; len <= 257; ++len) ASSERT_EQ(f.off(len), 0u) << len;
  }
  {
    // R0 reaches 5 bytes, R1 the full length: R1 takes every length.
    Finder f;
    const auto s = randomBytes(300, 8);
    f.put(0, s);
    auto partial = s;
    partial[5] ^= 0xFF;
    f.put(500, partial);
    f.put(1000, s);
    f.find(0);
    f.find(500);
    f.e->parseR[0] = 500;
    f.e->parseR[1] = 1000;
    EXPECT_EQ(f.find(1000), 257u);
    for (uint32_t len = 2; len <= 257; ++len) ASSERT_EQ(f.off(len), 1u) << len;
  }
  {
    // R0 and R1 cover short prefixes, R2 a longer one, a new offset the rest.
    Finder f;
    const auto s = randomBytes(300, 9);
    auto cut = [&](uint32_t at) {
      auto v = s;
      v[at] ^= 0xFF;
      return v;
    };
    f.put(100, cut(3));
    f.put(200, cut(6));
    f.put(300, cut(20));
    f.put(400, s);
    f.put(1000, s);
    f.find(100), f.find(200), f.find(300), f.find(400);
    f.e->parseR[0] = 900;
    f.e->parseR[1] = 800;
    f.e->parseR[2] = 700;
    EXPECT_EQ(f.find(1000), 257u);
    for (uint32_t len = 2; len <= 3; ++len) EXPECT_EQ(f.off(len), 0u) << len;
    for (uint32_t len = 4; len <= 6; ++len) EXPECT_EQ(f.off(len), 1u) << len;
    for (uint32_t len = 7; len <= 20; ++len) EXPECT_EQ(f.off(len), 2u) << len;
    for (uint32_t len = 21; len <= 257; ++len) ASSERT_EQ(f.off(len), 602u) << len;
  }
  {
    // R0 reaches 60 bytes: R1 is not tried even though it reaches the full
    // length, and the tree's offset takes the lengths above 60.
    Finder f;
    const auto s = randomBytes(300, 11);
    auto partial = s;
    partial[60] ^= 0xFF;
    f.put(100, partial);
    f.put(400, s);
    f.put(1000, s);
    f.find(100), f.find(400);
    f.e->parseR[0] = 900;
    f.e->parseR[1] = 600;
    EXPECT_EQ(f.find(1000), 257u);
    for (uint32_t len = 2; len <= 60; ++len) ASSERT_EQ(f.off(len), 0u) << len;
    for (uint32_t len = 61; len <= 257; ++len) ASSERT_EQ(f.off(len), 602u) << len;
  }
}

TEST(LzxMatchFinder, ThreeBytePattern) {
  Finder f;
  std::vector<uint8_t> v;
  for (int i = 0; i < 600; ++i) v.push_back("xyz"[i % 3]);
  f.put(0, v);
  f.searchAll(0, 3);
  EXPECT_EQ(f.find(3), 257u);
  for (uint32_t len = 2; len <= 257; ++len) ASSERT_EQ(f.off(len), 5u) << len;
  f.e->parseR[1] = 3;  // once distance 3 is a repeat offset, its code wins
  EXPECT_EQ(f.find(4), 257u);
  for (uint32_t len = 2; len <= 257; ++len) ASSERT_EQ(f.off(len), 1u) << len;
}

TEST(LzxMatchFinder, RemoveRootMergesSubtrees) {
  // Forty places share a pair with varied tails; the newest, a copy of one
  // of them, is removed, and that older copy must still be found.
  Finder f;
  std::vector<uint8_t> v = randomBytes(4000, 10);
  for (int i = 0; i < 40; ++i) v[i * 97] = 'k', v[i * 97 + 1] = 'm';
  for (int i = 0; i < 40; ++i) v[3900 + i] = v[3950 + i] = v[485 + i];
  f.put(0, v);
  f.searchAll(0, 3901);
  EXPECT_GE(f.find(3950), 40u);
  EXPECT_EQ(f.off(40), 3950 - 3900 + 2u);

  Finder g;
  g.put(0, v);
  g.searchAll(0, 3901);
  const uint8_t* p = lzx::at(*g.e, g.start + 3900);
  ASSERT_EQ(g.e->heads[p[0] | p[1] << 8], g.start + 3900);
  lzx::removeRoot(*g.e, g.start + 3900, 0);
  EXPECT_NE(g.e->heads[p[0] | p[1] << 8], g.start + 3900);
  EXPECT_GE(g.find(3950), 40u);
  EXPECT_EQ(g.off(40), 3950 - 485 + 2u);
}

}  // namespace
