// The encoder as each build of it runs (natively and, under Wine, the
// 32-bit Windows build): blocks decoded by the project's own inflater, which
// keeps the folder's history as a cabinet reader does.
#include <gtest/gtest.h>

#include <vector>

#include "mszip/mszip_compressor.h"
#include "mszip/mszip_test_support.h"
#include "unpack/inflate.h"

using namespace mszip_test;

TEST(MszipInflater, EveryBlockOfAFolderDecodesWithTheFolderHistory) {
  // Random bytes give the encoder next to nothing to match inside one block, so in the doubled
  // input the second block can shrink only by pointing 32768 bytes back, the farthest distance
  // deflate allows.
  Bytes repeatedBlock = randomBytes(32768, 61);
  Bytes repeated = repeatedBlock;
  repeated.insert(repeated.end(), repeatedBlock.begin(), repeatedBlock.end());
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"text", textBytes(200000, 62)},
      {"random", randomBytes(70000, 63)},
      {"zeros", Bytes(100000, 0)},
      {"repeated chunks", repeatedChunks(100000, 64)},
      {"repeated block", repeated},
  };
  std::vector<uint8_t> memory(inflaterMemorySize());
  Inflater* inflater = inflaterCreate(memory.data(), static_cast<uint32_t>(memory.size()));
  ASSERT_NE(inflater, nullptr);
  uint32_t blockSize = 32768, outputSize = 0;
  MszipCompressor* encoder = nullptr;
  ASSERT_EQ(mszipCreate(&blockSize, countingAllocate, countingRelease, &outputSize, &encoder), resultOk);
  Bytes compressed(outputSize), decoded(blockSize);
  for (const Case& c : cases) {
    // One encoder and one inflater serve all the cases, so both must forget the previous case's
    // data together. Resetting only one would leave their histories different.
    ASSERT_EQ(mszipReset(encoder), resultOk);
    inflaterReset(inflater);
    uint64_t total = 0;
    for (size_t at = 0; at < c.data.size(); at += blockSize) {
      // The last block may be short: 200000 bytes make six blocks of 32768 and one of 3392.
      uint32_t n = static_cast<uint32_t>(std::min<size_t>(blockSize, c.data.size() - at));
      uint32_t length = 0;
      ASSERT_EQ(mszipCompressBlock(encoder, c.data.data() + at, n, compressed.data(), outputSize, &length),
                resultOk);
      total += length;
      // Each block is decoded before the next is compressed, in folder order, because a later
      // block may refer to bytes the inflater kept from an earlier one.
      ASSERT_EQ(inflaterDecodeMszip(inflater, compressed.data(), length, decoded.data(), n), decodeOk)
          << c.name << " block at " << at;
      ASSERT_TRUE(std::equal(decoded.begin(), decoded.begin() + n, c.data.begin() + at)) << c.name << " at " << at;
    }
    if (c.data == repeated) {
      // Without history the total would be near 65536. The bound of 33275 leaves only 507 bytes
      // beyond the first block's raw size.
      EXPECT_LT(total, 32768u + 7 + 500) << "the second block should refer back into the first";
    }
  }
  EXPECT_EQ(mszipDestroy(encoder), resultOk);
}
