// A folder of about 420 MB of x86-like code, past the stream offset where
// an operand reaching into a chunk's last bytes could look in range. Runs
// only with TOLVEX_SLOW_TESTS=1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "lzx/testing/lzx_test_support.h"

using namespace lzxtest;

namespace {

TEST(LzxSlow, FourHundredTwentyMegabytesOfCallsRoundTrip) {
  const char* slow = std::getenv("TOLVEX_SLOW_TESTS");
  if (!slow || std::strcmp(slow, "1") != 0) GTEST_SKIP() << "set TOLVEX_SLOW_TESTS=1";
  const size_t size = size_t{420} << 20;
  std::vector<uint8_t> data;
  data.reserve(size);
  for (uint32_t i = 0; data.size() < size; ++i) {
    const auto part = x86LikeBytes(1 << 20, i);
    data.insert(data.end(), part.begin(), part.end());
  }
  data.resize(size);
  // Put an 0xE8 with an operand small enough to be in range at each of the
  // ten last places of many chunks past 386 MB.
  for (size_t chunk = (size_t{390} << 20) / 32768; chunk * 32768 + 32768 <= size; chunk += 3) {
    const size_t at = chunk * 32768 + 32768 - 10 + chunk % 10;
    data[at] = 0xE8;
    for (size_t k = at + 1; k < at + 5 && k < chunk * 32768 + 32768; ++k) data[k] = 0x01;
  }
  const CompressOutput out = compressFolder(data, 21);
  ASSERT_EQ(out.result, resultOk);
  EXPECT_EQ(checkWithOwnDecoder(out.frames, 21, data), "");
  const std::vector<CabFile> files{{"big.bin", static_cast<uint32_t>(size)}};
  EXPECT_EQ(checkWithCabextract(buildCabinet(out.frames, 21, files), files, {data}), "");
}

}  // namespace
