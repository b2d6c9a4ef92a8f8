// The parser's passes and buffer limits, seen through the encoder's state.
#include <gtest/gtest.h>

#include <vector>

#include "lzx/lzx_encoder.h"
#include "lzx/testing/lzx_test_support.h"

using namespace lzxtest;

namespace {

struct ParseRun {
  LzxCompressor* h = nullptr;
  std::vector<Frame> frames;
  std::vector<uint8_t> out;
  uint32_t maxOut = 0;
  static int deliver(void* c, const uint8_t* d, int n, int u) {
    static_cast<ParseRun*>(c)->frames.push_back({std::vector<uint8_t>(d, d + n), u});
    return 0;
  }
  explicit ParseRun(uint32_t window = 1u << 21) {
    const uint32_t maxBlock = 32768;
    EXPECT_EQ(lzxCreate(&maxBlock, {window, 65536}, countingAlloc, countingFree, &maxOut, &h,
                        deliver, this),
              resultOk);
    out.resize(maxOut);
  }
  ~ParseRun() { lzxDestroy(h); }
  void chunk(const uint8_t* data, uint32_t n) {
    int estimate;
    ASSERT_EQ(lzxCompressBlock(h, data, n, out.data(), maxOut, &estimate), resultOk);
  }
  lzx::LzxEncoder& e() { return *h->encoder; }
  // Uncompressed bytes the held items cover.
  uint64_t heldBytes() {
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < e().itemCount; ++i) bytes += lzx::isMatch(e(), i) ? e().itemBytes[i] + 2u : 1u;
    return bytes;
  }
};

TEST(LzxParser, ShortFolderIsParsedTwice) {
  const auto data = textBytes(20000, 5);
  ParseRun r;
  r.chunk(data.data(), 20000);
  // The re-parse ran: no block out yet, frame count restarted, the items
  // (from the second pass) cover the whole chunk.
  EXPECT_EQ(r.e().reparseAllowed, 0);
  EXPECT_TRUE(r.frames.empty());
  EXPECT_EQ(r.e().frameBytes, 0u);
  EXPECT_EQ(r.e().outputBlockStart, r.e().windowSize);
  EXPECT_EQ(r.heldBytes(), 20000u);
  EXPECT_GT(r.e().matchCount, 100u);
  ASSERT_EQ(lzxFlush(r.h), resultOk);
  ASSERT_EQ(r.frames.size(), 1u);
}

TEST(LzxParser, FullChunksBelowTheThresholdsAreParsedOnce) {
  const auto data = textBytes(2 * 32768, 6);
  ParseRun r;
  r.chunk(data.data(), 32768);
  r.chunk(data.data() + 32768, 32768);
  EXPECT_EQ(r.e().reparseAllowed, 1);
  EXPECT_LT(r.e().itemCount, lzx::kReparseItems);
  EXPECT_EQ(r.heldBytes(), 65536u);
  EXPECT_TRUE(r.frames.empty());
  ASSERT_EQ(lzxFlush(r.h), resultOk);
  EXPECT_EQ(r.frames.size(), 2u);
}

TEST(LzxParser, NoRepeatedPairsGivesLiteralsAndAFullBuffer) {
  // Every byte pair occurs once: the sequence of all pairs a, (a, b) for b > a.
  std::vector<uint8_t> data;
  for (int a = 0; a < 256; ++a) {
    data.push_back(static_cast<uint8_t>(a));
    for (int b = a + 1; b < 256; ++b) data.push_back(static_cast<uint8_t>(a)), data.push_back(static_cast<uint8_t>(b));
  }
  ASSERT_EQ(data.size(), 65536u);
  ParseRun r;
  r.chunk(data.data(), 32768);
  EXPECT_EQ(r.e().matchCount, 0u);
  EXPECT_EQ(r.e().itemCount, 32768u);
  r.chunk(data.data() + 32768, 32768);
  EXPECT_EQ(r.e().matchCount, 0u);
  // The buffer was emitted when it held 65528 items (whole, or up to a
  // split point), which ended the first-block state without a re-parse.
  EXPECT_EQ(r.e().reparseAllowed, 0);
  const uint32_t emitted = r.e().outputBlockStart - r.e().windowSize;
  EXPECT_GT(emitted, 0u);
  EXPECT_LE(emitted, 65528u);
  EXPECT_EQ(emitted + r.e().itemCount, 65536u);
  ASSERT_EQ(lzxFlush(r.h), resultOk);
}

TEST(LzxParser, ReparseAtTheItemThresholdStartsOver) {
  // Random bytes give about one item per byte: the threshold of 65024 items
  // is met in the second chunk, and the second pass parses from the folder's
  // start before any block has gone out.
  const auto data = randomBytes(2 * 32768, 8);
  ParseRun r;
  r.chunk(data.data(), 32768);
  EXPECT_EQ(r.e().reparseAllowed, 1);
  r.chunk(data.data() + 32768, 32768);
  EXPECT_EQ(r.e().reparseAllowed, 0);
  EXPECT_TRUE(r.frames.empty());
  EXPECT_EQ(r.e().outputBlockStart, r.e().windowSize);
  EXPECT_EQ(r.heldBytes(), 65536u);
  ASSERT_EQ(lzxFlush(r.h), resultOk);
  EXPECT_EQ(r.frames.size(), 2u);
}

}  // namespace
