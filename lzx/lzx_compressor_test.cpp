// The compressor's interface and framing: argument checks, deliveries per
// folder size, the bytes of a stored folder, E8 translation, memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "lzx/lzx_compressor.h"
#include "lzx/lzx_encoder.h"
#include "lzx/lzx_finder_pool.h"
#include "lzx/testing/bit_reader.h"
#include "lzx/testing/lzx_test_support.h"

using namespace lzxtest;

namespace {

const uint32_t kMaxBlock = 32768;

struct Sink {
  std::vector<Frame> frames;
  int failAt = -1;  // delivery index that reports failure
};

int sinkDeliver(void* context, const uint8_t* data, int compressedSize, int uncompressedSize) {
  auto* s = static_cast<Sink*>(context);
  s->frames.push_back({std::vector<uint8_t>(data, data + compressedSize), uncompressedSize});
  return static_cast<int>(s->frames.size()) - 1 == s->failAt ? 1 : 0;
}

struct Compressor {
  LzxCompressor* h = nullptr;
  uint32_t maxOut = 0;
  Sink sink;
  std::vector<uint8_t> out;
  explicit Compressor(uint32_t window = 1u << 21) {
    EXPECT_EQ(lzxCreate(&kMaxBlock, {window, 65536}, countingAlloc, countingFree, &maxOut, &h,
                        sinkDeliver, &sink),
              resultOk);
    out.resize(maxOut);
  }
  ~Compressor() {
    if (h) lzxDestroy(h);
  }
  CompressorResult feed(const std::vector<uint8_t>& data) {
    for (size_t at = 0; at < data.size(); at += 32768) {
      int estimate;
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(32768, data.size() - at));
      CompressorResult r = lzxCompressBlock(h, data.data() + at, n, out.data(), maxOut, &estimate);
      if (r != resultOk) return r;
    }
    return resultOk;
  }
  lzx::LzxEncoder& encoder() { return *h->encoder; }
};

TEST(LzxCompressor, RejectsBadArguments) {
  Compressor c;
  int estimate = 7;
  std::vector<uint8_t> in(kMaxBlock + 1, 0);
  EXPECT_EQ(lzxCompressBlock(c.h, in.data(), kMaxBlock + 1, c.out.data(), c.maxOut, &estimate),
            resultBadArgument);
  EXPECT_EQ(lzxCompressBlock(c.h, in.data(), kMaxBlock, c.out.data(), kMaxBlock + 6143, &estimate),
            resultBadArgument);
  EXPECT_EQ(c.maxOut, kMaxBlock + 6144);
  EXPECT_EQ(lzxCompressBlock(nullptr, in.data(), 10, c.out.data(), c.maxOut, &estimate),
            resultBadArgument);
  LzxCompressor forged{};  // no signature
  EXPECT_EQ(lzxCompressBlock(&forged, in.data(), 10, c.out.data(), c.maxOut, &estimate),
            resultBadArgument);
  EXPECT_EQ(lzxFlush(&forged), resultBadArgument);
  EXPECT_EQ(lzxReset(&forged), resultBadArgument);
  EXPECT_EQ(lzxDestroy(&forged), resultBadArgument);
  EXPECT_EQ(lzxFlush(nullptr), resultBadArgument);
  // Nothing changed: the rejected calls delivered nothing and took nothing in.
  EXPECT_TRUE(c.sink.frames.empty());
  EXPECT_EQ(c.encoder().currentPos, c.encoder().windowSize);
}

TEST(LzxCompressor, CreateFailsCleanly) {
  const uint64_t before = bytesLive();
  LzxCompressor* h = reinterpret_cast<LzxCompressor*>(1);
  uint32_t maxOut = 0;
  Sink sink;
  EXPECT_EQ(lzxCreate(&kMaxBlock, {16384, 65536}, countingAlloc, countingFree, &maxOut, &h,
                      sinkDeliver, &sink),
            resultCreateFailed);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(bytesLive(), before);

  // Refuse each allocation in turn: create fails and gives everything back.
  static int allowed;
  static int calls;
  auto failing = [](uint32_t size) -> void* { return calls++ < allowed ? countingAlloc(size) : nullptr; };
  for (allowed = 0; allowed < 11; ++allowed) {
    calls = 0;
    h = reinterpret_cast<LzxCompressor*>(1);
    EXPECT_EQ(lzxCreate(&kMaxBlock, {1u << 15, 65536}, failing, countingFree, &maxOut, &h,
                        sinkDeliver, &sink),
              resultCreateFailed)
        << allowed;
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(bytesLive(), before) << allowed;
  }

  // Memory for the match-finder threads comes through the callback too; a
  // refusal fails create like any other.
  if (lzx::defaultFinderThreads() > 0) {
    allowed = 11;
    calls = 0;
    h = reinterpret_cast<LzxCompressor*>(1);
    EXPECT_EQ(lzxCreate(&kMaxBlock, {1u << 15, 65536}, failing, countingFree, &maxOut, &h,
                        sinkDeliver, &sink),
              resultCreateFailed);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(bytesLive(), before);
  }
}

// A slide so large that the window buffer and link arrays would need more
// than 32-bit sizes is refused at create: the sizes would wrap to small
// blocks that the first chunks overrun. The window slides rarely at 64 KB;
// no slide beyond 512 MiB serves any purpose.
TEST(LzxCompressor, CreateRefusesASlideBeyondItsBuffers) {
  const uint64_t before = bytesLive();
  const struct {
    uint32_t window, slide;
  } cases[] = {{1u << 15, 0xFFFF8000u}, {1u << 21, 0xFFFFFFFFu}, {1u << 21, 0x80000000u},
               {1u << 15, (1u << 29) + 32768}};
  for (const auto& k : cases) {
    LzxCompressor* h = reinterpret_cast<LzxCompressor*>(1);
    uint32_t maxOut = 0;
    Sink sink;
    const CompressorResult r =
        lzxCreate(&kMaxBlock, {k.window, k.slide}, countingAlloc, countingFree, &maxOut, &h, sinkDeliver, &sink);
    if (r == resultOk) {
      // What a wrapped buffer size would do to the first chunks.
      std::vector<uint8_t> out(maxOut);
      const auto data = textBytes(3 * 32768, 5);
      int estimate;
      for (size_t at = 0; at < data.size(); at += 32768) {
        lzxCompressBlock(h, data.data() + at, 32768, out.data(), maxOut, &estimate);
      }
      lzxDestroy(h);
    }
    EXPECT_EQ(r, resultCreateFailed) << k.window << " " << k.slide;
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(bytesLive(), before);
  }
}

TEST(LzxCompressor, TakesAllMemoryAtCreate) {
  static std::vector<uint32_t> sizes;
  sizes.clear();
  auto recording = [](uint32_t size) -> void* {
    sizes.push_back(size);
    return countingAlloc(size);
  };
  const uint64_t before = bytesLive();
  LzxCompressor* h = nullptr;
  uint32_t maxOut;
  Sink sink;
  ASSERT_EQ(lzxCreate(&kMaxBlock, {1u << 21, 65536}, recording, countingFree, &maxOut, &h,
                      sinkDeliver, &sink),
            resultOk);
  // The encoder's blocks, then, when there are CPUs for them, one block for
  // the match-finder threads: their rings.
  const unsigned threads = lzx::finderThreads(*h->encoder);
  EXPECT_EQ(threads, lzx::defaultFinderThreads());
  ASSERT_EQ(sizes.size(), threads ? 12u : 11u);
  const std::vector<uint32_t> blocks(sizes.begin() + 2, sizes.begin() + 11);
  // The link rings, of a power of two entries: room for the whole window
  // buffer (2097152 + 65536 + 4353 positions) for threads searching ahead
  // of each other, or without threads the window alone.
  const uint32_t links = threads ? 4194304 : 2097152;
  EXPECT_EQ(blocks, (std::vector<uint32_t>{65536 * 4, links * 4, links * 4, 2167041, 65536, 32768 * 4,
                                           8192, 38912, 4110 * 24}));
  uint64_t pool = 0;
  if (threads) {
    pool = sizes[11];
    EXPECT_EQ(pool, lzx::finderPoolBytes(threads));
    EXPECT_LT(pool, threads * 131072u + 65536);
  }
  const uint64_t total = bytesLive() - before;
  EXPECT_GT(total - pool, threads ? 36100000u : 19400000u);
  EXPECT_LT(total - pool, threads ? 36400000u : 19700000u);

  // Compressing takes nothing more; destroy gives everything back.
  const size_t allocations = sizes.size();
  std::vector<uint8_t> out(maxOut);
  const auto data = textBytes(100000, 3);
  int estimate;
  for (size_t at = 0; at < data.size(); at += 32768) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(32768, data.size() - at));
    ASSERT_EQ(lzxCompressBlock(h, data.data() + at, n, out.data(), maxOut, &estimate), resultOk);
  }
  ASSERT_EQ(lzxFlush(h), resultOk);
  EXPECT_EQ(sizes.size(), allocations);
  EXPECT_EQ(lzxDestroy(h), resultOk);
  EXPECT_EQ(bytesLive(), before);
}

TEST(LzxCompressor, EmptyFolderDeliversNothing) {
  Compressor c;
  EXPECT_EQ(lzxFlush(c.h), resultOk);
  EXPECT_EQ(lzxReset(c.h), resultOk);
  int estimate;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lzxCompressBlock(c.h, nullptr, 0, c.out.data(), c.maxOut, &estimate), resultOk);
  }
  EXPECT_EQ(lzxFlush(c.h), resultOk);
  EXPECT_TRUE(c.sink.frames.empty());
}

TEST(LzxCompressor, HundredByteFolderIsOneStoredFrame) {
  std::vector<uint8_t> data(100);  // no byte pair repeats: no matches
  for (int i = 0; i < 100; ++i) data[i] = static_cast<uint8_t>(i * 7);
  Compressor c;
  ASSERT_EQ(c.feed(data), resultOk);
  ASSERT_EQ(lzxFlush(c.h), resultOk);
  ASSERT_EQ(c.sink.frames.size(), 1u);
  const Frame& f = c.sink.frames[0];
  EXPECT_EQ(f.uncompressed, 100);
  ASSERT_EQ(f.data.size(), 120u);
  BitReader r(f.data);
  EXPECT_EQ(r.bits(1), 1u);
  EXPECT_EQ(r.bits(16), 0x00B7u);
  EXPECT_EQ(r.bits(16), 0x1B00u);
  EXPECT_EQ(r.bits(3), 3u);
  EXPECT_EQ(r.bits(24), 100u);
  EXPECT_EQ(r.bits(4), 0u);
  r.align();
  ASSERT_EQ(r.bytePosition(), 8u);
  const uint8_t repeats[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(f.data.data() + 8, repeats, 12));
  EXPECT_EQ(std::vector<uint8_t>(f.data.begin() + 20, f.data.end()), data);
}

TEST(LzxCompressor, OneDeliveryPerFullFrame) {
  struct Case {
    std::vector<uint8_t> data;
    size_t frames;
  } cases[] = {
      {textBytes(32768, 1), 1},   {textBytes(3 * 32768, 2), 3},
      {randomBytes(2 * 32768, 3), 2}, {textBytes(3 * 32768 + 1, 4), 4},
  };
  for (const Case& k : cases) {
    Compressor c;
    ASSERT_EQ(c.feed(k.data), resultOk);
    ASSERT_EQ(lzxFlush(c.h), resultOk);
    ASSERT_EQ(c.sink.frames.size(), k.frames) << k.data.size();
    for (size_t i = 0; i < k.frames; ++i) {
      const int expected = i + 1 < k.frames ? 32768 : static_cast<int>(k.data.size() - 32768 * i);
      EXPECT_EQ(c.sink.frames[i].uncompressed, expected);
    }
  }
}

TEST(LzxCompressor, FailedDeliveryFailsTheCall) {
  const auto data = randomBytes(4 * 32768, 9);
  for (int failAt : {0, 3}) {
    Compressor c;
    c.sink.failAt = failAt;
    CompressorResult r = c.feed(data);
    if (r == resultOk) r = lzxFlush(c.h);
    EXPECT_EQ(r, resultEncodeFailed) << failAt;
    EXPECT_GE(static_cast<int>(c.sink.frames.size()), failAt + 1);
  }
}

// The caller's thread count: 0 takes no threads and no block for them, a
// count takes that many with a block sized for them, and counts out of
// range are refused without taking anything.
// Compressors running at once share the CPUs: together they never start
// more threads than there are CPUs (one each at the least), fewer each the
// more of them there are, and one alone gets what lzxCreate starts.
TEST(LzxCompressor, SharedThreadsShareTheCpus) {
  const unsigned cpus = lzx::availableCpus();
  EXPECT_EQ(lzxSharedThreads(1), static_cast<int>(lzx::defaultFinderThreads()));
  int previous = lzxSharedThreads(1);
  for (int n : {2, 3, 4, 5, 8, 16, 64}) {
    const int each = lzxSharedThreads(n);
    EXPECT_GE(each, 0) << n;
    EXPECT_LE(each, previous) << n;
    EXPECT_LE(static_cast<unsigned>(n * (each + 1)), std::max(cpus, static_cast<unsigned>(n))) << n;
    if (cpus >= static_cast<unsigned>(2 * n)) {
      EXPECT_GE(each, 1) << n;
    }
    previous = each;
  }
}

TEST(LzxCompressor, CreateThreadedTakesTheCallersCount) {
  static std::vector<uint32_t> sizes;
  auto recording = [](uint32_t size) -> void* {
    sizes.push_back(size);
    return countingAlloc(size);
  };
  const uint64_t before = bytesLive();
  for (int threads : {0, 1, 3, lzxMaxThreads}) {
    sizes.clear();
    LzxCompressor* h = nullptr;
    uint32_t maxOut = 0;
    Sink sink;
    ASSERT_EQ(lzxCreateThreaded(&kMaxBlock, {1u << 15, 65536}, threads, recording, countingFree, &maxOut, &h,
                                sinkDeliver, &sink),
              resultOk)
        << threads;
    EXPECT_EQ(lzx::finderThreads(*h->encoder), static_cast<unsigned>(threads));
    ASSERT_EQ(sizes.size(), threads ? 12u : 11u) << threads;
    if (threads) {
      EXPECT_EQ(sizes[11], lzx::finderPoolBytes(static_cast<unsigned>(threads)));
    }
    // The link rings: the window alone in-line, the whole window buffer
    // (32768 + 65536 + 4353 positions) rounded up to a power of two else.
    const uint32_t links = threads ? 131072 : 32768;
    EXPECT_EQ(sizes[3], links * 4) << threads;
    EXPECT_EQ(sizes[4], links * 4) << threads;
    EXPECT_EQ(lzxDestroy(h), resultOk);
    EXPECT_EQ(bytesLive(), before);
  }
  for (int threads : {-2, lzxMaxThreads + 1}) {
    sizes.clear();
    LzxCompressor* h = reinterpret_cast<LzxCompressor*>(1);
    uint32_t maxOut = 0;
    Sink sink;
    EXPECT_EQ(lzxCreateThreaded(&kMaxBlock, {1u << 15, 65536}, threads, recording, countingFree, &maxOut, &h,
                                sinkDeliver, &sink),
              resultBadArgument)
        << threads;
    EXPECT_EQ(h, nullptr);
    EXPECT_TRUE(sizes.empty());
  }
}

// Records of the finder threads that no longer match the parse fail the
// call and every call after it up to the reset, without stopping the
// program or hanging; after the reset the compressor gives the same bytes
// as one that searches in-line.
TEST(LzxCompressor, FinderThreadsOutOfStepFailTheCall) {
  const auto data = textBytes(6 * 32768, 12);
  const CompressOutput inline0 = compressFolder(data, 17, 0);
  ASSERT_EQ(inline0.result, resultOk);
  for (int threads : {1, 3}) {
    std::vector<Frame> frames;
    auto collect = [](void* context, const uint8_t* bytes, int size, int uncompressed) {
      static_cast<std::vector<Frame>*>(context)->push_back({std::vector<uint8_t>(bytes, bytes + size), uncompressed});
      return 0;
    };
    LzxCompressor* h = nullptr;
    uint32_t maxOut = 0;
    ASSERT_EQ(lzxCreateThreaded(&kMaxBlock, {1u << 17, 65536}, threads, countingAlloc, countingFree, &maxOut, &h,
                                collect, &frames),
              resultOk);
    std::vector<uint8_t> out(maxOut);
    int estimate = 1;
    ASSERT_EQ(lzxCompressBlock(h, data.data(), 32768, out.data(), maxOut, &estimate), resultOk);
    lzx::injectFinderFault(*h->encoder);
    EXPECT_EQ(lzxCompressBlock(h, data.data() + 32768, 32768, out.data(), maxOut, &estimate), resultEncodeFailed)
        << threads;
    EXPECT_EQ(estimate, 0);
    EXPECT_EQ(lzxCompressBlock(h, data.data() + 65536, 32768, out.data(), maxOut, &estimate), resultEncodeFailed);
    EXPECT_EQ(lzxFlush(h), resultEncodeFailed);
    ASSERT_EQ(lzxReset(h), resultOk);
    frames.clear();
    for (size_t at = 0; at < data.size(); at += 32768) {
      ASSERT_EQ(lzxCompressBlock(h, data.data() + at, 32768, out.data(), maxOut, &estimate), resultOk);
    }
    ASSERT_EQ(lzxFlush(h), resultOk);
    CompressOutput again;
    again.frames = frames;
    EXPECT_EQ(again.stream(), inline0.stream()) << threads;
    EXPECT_EQ(lzxDestroy(h), resultOk);
  }
}

// Chunk of n bytes of 0x11 with 0xE8 at `at` and the operand after it, as
// far as the chunk reaches.
std::vector<uint8_t> chunkWithCall(uint32_t n, uint32_t at, uint32_t operand = 1000) {
  std::vector<uint8_t> v(n, 0x11);
  v[at] = 0xE8;
  for (uint32_t i = 0; i < 4 && at + 1 + i < n; ++i) v[at + 1 + i] = static_cast<uint8_t>(operand >> (8 * i));
  return v;
}

TEST(LzxTranslateE8, OnlyBelowTenBeforeTheChunkEnd) {
  const uint32_t n = 64;
  struct Case {
    uint32_t at;
    bool translated;
  } cases[] = {{5, true}, {n - 11, true}, {n - 10, false}, {n - 9, false}, {n - 8, false},
               {n - 7, false}, {n - 6, false}, {n - 3, false}, {n - 1, false}};
  for (uint32_t stream : {0u, 399000000u}) {
    for (const Case& k : cases) {
      // Untouched places get the operand -1, which is in range wherever it
      // is read: so the last ten bytes are left alone whatever follows them.
      std::vector<uint8_t> v = chunkWithCall(n, k.at, k.translated ? 1000 : 0xFFFFFFFF);
      const std::vector<uint8_t> original = v;
      EXPECT_EQ(lzx::translateE8(v.data(), n, stream, 12000000), stream + n);
      if (!k.translated) {
        EXPECT_EQ(v, original) << stream << " " << k.at;
        continue;
      }
      // In range: an absolute target below the translation size, else the
      // operand minus the translation size.
      const uint32_t cur = stream + k.at;
      const uint32_t expect = cur + 1000 < 12000000 ? cur + 1000 : 1000 - 12000000u;
      uint32_t got;
      std::memcpy(&got, v.data() + k.at + 1, 4);
      EXPECT_EQ(got, expect) << stream << " " << k.at;
    }
  }
  // Chunks of 10 bytes or fewer are left alone; 11 bytes have one place.
  for (uint32_t len : {1u, 6u, 7u, 10u}) {
    std::vector<uint8_t> v = chunkWithCall(len, 0);
    const auto original = v;
    EXPECT_EQ(lzx::translateE8(v.data(), len, 5, 12000000), 5 + len);
    EXPECT_EQ(v, original) << len;
  }
  std::vector<uint8_t> v = chunkWithCall(11, 0);
  lzx::translateE8(v.data(), 11, 100, 12000000);
  EXPECT_EQ(v[1], 0x4C);  // 100 + 1000 = 0x44C
  EXPECT_EQ(v[2], 0x04);
  // An operand pointing before the stream start is out of range.
  v = chunkWithCall(20, 4);
  v[5] = 0xF0, v[6] = 0xFF, v[7] = 0xFF, v[8] = 0xFF;  // -16 from offset 4
  const auto original = v;
  lzx::translateE8(v.data(), 20, 0, 12000000);
  EXPECT_EQ(v, original);
}

TEST(LzxTranslateE8, StopsAfter32768Chunks) {
  // A 100-byte folder is stored, so its frame shows the window's bytes.
  const std::vector<uint8_t> data = chunkWithCall(100, 20);
  for (uint32_t counter : {32767u, 32768u}) {
    Compressor c;
    c.encoder().chunkCounter = counter;
    ASSERT_EQ(c.feed(data), resultOk);
    ASSERT_EQ(lzxFlush(c.h), resultOk);
    ASSERT_EQ(c.sink.frames.size(), 1u);
    const std::vector<uint8_t> held(c.sink.frames[0].data.begin() + 20, c.sink.frames[0].data.end());
    if (counter == 32768) {
      EXPECT_EQ(held, data);
    } else {
      EXPECT_EQ(held[21], 0xFC);  // 20 + 1000 = 0x3FC
      EXPECT_EQ(held[22], 0x03);
    }
  }
}

}  // namespace
