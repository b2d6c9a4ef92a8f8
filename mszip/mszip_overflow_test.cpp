// Output limits, below the public calls (which never hand the encoder a
// buffer too small for a block): the encoder must stop at the limit, report
// the failure, and write nothing past it.
#include <gtest/gtest.h>

#include <cstring>

#include "mszip/mszip_compressor.h"
#include "mszip/mszip_handle.h"
#include "mszip/mszip_test_support.h"

using namespace mszip_test;

TEST(MszipOutputLimit, ABlockThatDoesNotFitFailsWithoutWritingPastTheLimit) {
  uint32_t blockSize = 32768, outputSize = 0;
  MszipCompressor* handle = nullptr;
  ASSERT_EQ(mszipCreate(&blockSize, countingAllocate, countingRelease, &outputSize, &handle), resultOk);
  for (const Bytes& data : {randomBytes(32768, 1), textBytes(32768, 2), Bytes(32768, 0)}) {
    auto encode = [&](uint32_t limit, uint32_t* written) {
      std::memcpy(handle->finder.window + windowHalf, data.data(), data.size());
      clearMatchFinder(handle->finder);
      Bytes out(limit + 64, 0xA5);
      bool fits = encodeMszipBlock(*handle, static_cast<uint32_t>(data.size()), out.data(), limit, written);
      for (size_t i = limit; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "byte " << i << " of limit " << limit;
      return fits;
    };
    uint32_t needed = 0;
    ASSERT_TRUE(encode(outputSize, &needed));
    for (uint32_t limit : {0u, 1u, 2u, needed / 2, needed - 1}) {
      uint32_t written = 0;
      EXPECT_FALSE(encode(limit, &written)) << "limit " << limit << " of " << needed;
    }
    uint32_t written = 0;
    EXPECT_TRUE(encode(needed, &written));
    EXPECT_EQ(written, needed);
  }
  EXPECT_EQ(mszipDestroy(handle), resultOk);
}
