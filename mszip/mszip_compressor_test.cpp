// The MSZIP compressor through its public calls; every block it writes is
// decoded by zlib's raw inflate, with the previous block as dictionary only
// where the block may refer back into it.
#include "mszip/mszip_compressor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mszip/mszip_test_support.h"

using namespace mszip_test;

namespace {

constexpr uint32_t fullBlock = 32768;

// Owns one compressor with the full block size for the length of a scope, so that each test also
// checks creation and destruction. The constructor uses EXPECT because gtest's fatal assertions
// cannot be used in constructors.
struct Encoder {
  MszipCompressor* handle = nullptr;
  uint32_t blockSize = fullBlock;
  uint32_t outputSize = 0;
  Encoder() {
    EXPECT_EQ(mszipCreate(&blockSize, countingAllocate, countingRelease, &outputSize, &handle), resultOk);
  }
  ~Encoder() {
    // The handle is null if creation failed, and that failure has already been reported.
    if (handle) {
      EXPECT_EQ(mszipDestroy(handle), resultOk);
    }
  }
  Bytes compress(const uint8_t* data, uint32_t length) {
    // The 64 extra bytes lie beyond the size passed to the compressor. They must still hold 0xA5
    // afterwards, which shows that nothing was written past the stated end.
    Bytes out(outputSize + 64, 0xA5);
    uint32_t written = 0;
    EXPECT_EQ(mszipCompressBlock(handle, data, length, out.data(), outputSize, &written), resultOk);
    // Measured against this input, not the block size: 1000 bytes may take at most 1012 even from
    // a compressor made for 32768.
    EXPECT_LE(written, length + 12u);
    for (size_t i = outputSize; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "written past the buffer";
    out.resize(written);
    return out;
  }
  Bytes compress(const Bytes& data) { return compress(data.data(), static_cast<uint32_t>(data.size())); }
};

// Compresses `data` in 32 KB blocks as the cabinet writer feeds them and
// checks that each block decodes on its own plus the previous full block.
void expectRoundTrip(const Bytes& data, const std::string& name) {
  Encoder encoder;
  Bytes history;
  size_t offset = 0;
  // The body runs before the test so that empty data still goes through as one block of length 0.
  do {
    uint32_t length = static_cast<uint32_t>(std::min<size_t>(fullBlock, data.size() - offset));
    Bytes block(data.begin() + offset, data.begin() + offset + length);
    Bytes compressed = encoder.compress(block);
    DecodedBlock decoded = decodeMszipBlock(compressed, history);
    ASSERT_TRUE(decoded.ok) << name << " block at " << offset << ": " << decoded.error;
    ASSERT_EQ(decoded.data, block) << name << " block at " << offset;
    // Keeps the dictionary in step with the encoder, which allows references only into a directly
    // preceding full block.
    history = length == fullBlock ? block : Bytes();
    offset += length;
  } while (offset < data.size());
}

}  // namespace

TEST(MszipCreate, NormalizesTheBlockSizeAndGivesTheOutputBufferSize) {
  // Covers both sides of the limit: 32768 is kept, while 32769, the largest 32-bit value and 0 all
  // become 32768.
  struct Case {
    uint32_t requested, expected;
  } cases[] = {{0, 32768}, {1, 1}, {1000, 1000}, {32768, 32768}, {32769, 32768}, {0xFFFFFFFFu, 32768}};
  for (const Case& c : cases) {
    uint32_t blockSize = c.requested, outputSize = 0;
    MszipCompressor* handle = nullptr;
    ASSERT_EQ(mszipCreate(&blockSize, countingAllocate, countingRelease, &outputSize, &handle), resultOk);
    EXPECT_EQ(blockSize, c.expected) << c.requested;
    EXPECT_EQ(outputSize, c.expected + 12) << c.requested;
    EXPECT_EQ(mszipDestroy(handle), resultOk);
  }
}

// A first run without refusals counts the allocations; then creation is repeated once per
// allocation with just that one refused. Refusing number 0 hits the handle itself, later numbers
// one of its buffers.
TEST(MszipCreate, EveryRefusedAllocationFailsAndReleasesWhatWasTaken) {
  AllocationLog& log = allocationLog();
  log = AllocationLog{};
  {
    Encoder probe;
  }
  const uint32_t allocations = log.calls;
  ASSERT_GT(allocations, 0u);
  for (uint32_t refuse = 0; refuse < allocations; ++refuse) {
    log = AllocationLog{};
    log.refuseCall = static_cast<int>(refuse);
    uint32_t blockSize = fullBlock, outputSize = 99;
    // Starts as a non-null pointer that is never followed, so finding null afterwards proves that
    // mszipCreate cleared it.
    MszipCompressor* handle = reinterpret_cast<MszipCompressor*>(&log);
    EXPECT_EQ(mszipCreate(&blockSize, countingAllocate, countingRelease, &outputSize, &handle), resultCreateFailed)
        << refuse;
    EXPECT_EQ(handle, nullptr) << refuse;
    EXPECT_EQ(log.live, 0u) << refuse;
  }
  // Puts the shared log back, so that the last refusal does not carry over into other tests.
  log = AllocationLog{};
}

TEST(MszipCompress, AllMemoryIsTakenAtCreateAndReturnedAtDestroy) {
  AllocationLog& log = allocationLog();
  log = AllocationLog{};
  {
    Encoder encoder;
    uint32_t afterCreate = log.calls;
    // The window, heads and links take 65544 + 65536 + 65536 = 196616 bytes, which leaves about
    // 128 KB for the handle and the tally buffers.
    EXPECT_LT(log.bytes, 320u * 1024) << "tables larger than planned";
    Bytes text = textBytes(3 * fullBlock, 7);
    // The first block runs without history and the next two with it, so both ways of preparing the
    // window are covered before the allocation count is compared.
    for (int i = 0; i < 3; ++i) encoder.compress(text.data() + i * fullBlock, fullBlock);
    EXPECT_EQ(mszipReset(encoder.handle), resultOk);
    encoder.compress(text.data(), 1000);
    EXPECT_EQ(log.calls, afterCreate) << "allocation while compressing";
  }
  EXPECT_EQ(log.live, 0u);
}

TEST(MszipCalls, RefuseWhatIsNotALiveHandleAndWrongSizes) {
  // Zeroed memory holds the same tag value that mszipDestroy leaves behind, so it must be refused
  // like a null handle.
  alignas(8) uint8_t notAHandle[4096] = {};
  MszipCompressor* fake = reinterpret_cast<MszipCompressor*>(notAHandle);
  uint8_t input[16] = {}, output[64];
  uint32_t written = 5;
  for (MszipCompressor* bad : {static_cast<MszipCompressor*>(nullptr), fake}) {
    EXPECT_EQ(mszipCompressBlock(bad, input, 16, output, sizeof output, &written), resultBadArgument);
    EXPECT_EQ(mszipReset(bad), resultBadArgument);
    EXPECT_EQ(mszipDestroy(bad), resultBadArgument);
  }

  uint32_t blockSize = 16, outputSize = 0;
  MszipCompressor* handle = nullptr;
  ASSERT_EQ(mszipCreate(&blockSize, countingAllocate, countingRelease, &outputSize, &handle), resultOk);
  uint8_t longInput[17] = {};
  // With a block size of 16, an input of 17 is too long and the output needs 16 + 12 = 28 bytes:
  // 27 is refused and 28 accepted.
  EXPECT_EQ(mszipCompressBlock(handle, longInput, 17, output, sizeof output, &written), resultBadArgument);
  EXPECT_EQ(mszipCompressBlock(handle, input, 16, output, 27, &written), resultBadArgument);
  EXPECT_EQ(mszipCompressBlock(handle, input, 16, output, 28, &written), resultOk);
  // More than the two signature bytes, so a deflate stream follows them.
  EXPECT_GT(written, 2u);
  EXPECT_EQ(mszipDestroy(handle), resultOk);
}

TEST(MszipRoundTrip, EveryBlockDecodesToItsInput) {
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"one byte", {'x'}},
      {"tiny", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'h', 'e', 'l', 'l', 'o', '!'}},
      {"32767 text", textBytes(32767, 1)},
      {"32768 text", textBytes(32768, 2)},
      {"32769 text", textBytes(32769, 3)},
      {"zeros", Bytes(200000, 0)},
      {"random", randomBytes(100000, 4)},
      {"text", textBytes(300000, 5)},
      {"code", codeBytes(300000)},
      {"repeated chunks", repeatedChunks(150000, 6)},
  };
  for (const Case& c : cases) expectRoundTrip(c.data, c.name);

  // Many small files as the writer sees them: one stream, blocks running
  // across file boundaries.
  Bytes files;
  // The largest file, number 398, has 100 + 7 * 398 = 2886 bytes, so every full block crosses file
  // boundaries.
  for (uint32_t i = 0; i < 400; ++i) {
    Bytes file = i % 3 == 0 ? randomBytes(50 + i, i) : textBytes(100 + 7 * i, i);
    files.insert(files.end(), file.begin(), file.end());
  }
  expectRoundTrip(files, "many small files");

  // Every run length from 1 to 300 of one byte between changing bytes, and
  // periodic data at many distances, for all length and distance codes.
  Bytes runs;
  // The cast wraps, so run 256 consists of zeros and run 257 of ones, but neighbouring runs still
  // differ. Runs longer than 258 exceed deflate's longest match and have to be split.
  for (uint32_t run = 1; run <= 300; ++run) runs.insert(runs.end(), run, static_cast<uint8_t>(run));
  // Gives the periods 1, 4, 13, 40, 121, 364, 1093, 3280, 9841 and 29524. Three copies of each
  // random unit offer matches at exactly that distance.
  for (uint32_t period = 1; period < 32768; period = period * 3 + 1) {
    Bytes unit = randomBytes(period, period);
    for (int i = 0; i < 3; ++i) runs.insert(runs.end(), unit.begin(), unit.end());
  }
  expectRoundTrip(runs, "runs and periods");
}

TEST(MszipHistory, FirstBlockAfterCreateOrResetOrAShortBlockStandsAlone) {
  Bytes text = textBytes(2 * fullBlock, 11);
  Bytes first(text.begin(), text.begin() + fullBlock);
  Bytes again = first;  // refers back as far as it can when history is on

  Encoder encoder;
  Bytes fromCreate = encoder.compress(first);
  EXPECT_TRUE(decodeMszipBlock(fromCreate, {}).ok);

  Bytes withHistory = encoder.compress(again);
  // At 258 bytes per match, 32768 repeated bytes need only about 128 matches, which take very
  // little room.
  EXPECT_LT(withHistory.size(), 300u);
  // The decoder has no dictionary here, so success would mean that the block never used the
  // previous one.
  EXPECT_FALSE(decodeMszipBlock(withHistory, {}).ok) << "a block after a full block should use it";
  EXPECT_TRUE(decodeMszipBlock(withHistory, first).ok);

  ASSERT_EQ(mszipReset(encoder.handle), resultOk);
  Bytes afterReset = encoder.compress(again);
  DecodedBlock alone = decodeMszipBlock(afterReset, {});
  ASSERT_TRUE(alone.ok) << alone.error;
  EXPECT_EQ(alone.data, again);
  // Equal output byte for byte shows that what the earlier blocks left in the window and links has
  // no influence after a reset.
  EXPECT_EQ(afterReset, fromCreate);

  // A short block after a full one may still refer back; the block after
  // the short one may not.
  Bytes shortBlock(first.begin(), first.begin() + 1000);
  // History is on again at this point, because the block compressed after the reset was a full
  // one. These 1000 bytes are its beginning.
  Bytes shortCompressed = encoder.compress(shortBlock);
  EXPECT_TRUE(decodeMszipBlock(shortCompressed, again).ok);
  EXPECT_FALSE(decodeMszipBlock(shortCompressed, {}).ok);
  // The same bytes as in earlier blocks, so references would pay off if the short block had left
  // history on.
  Bytes afterShort = encoder.compress(first);
  DecodedBlock standsAlone = decodeMszipBlock(afterShort, {});
  ASSERT_TRUE(standsAlone.ok) << standsAlone.error;
  EXPECT_EQ(standsAlone.data, first);
}

TEST(MszipHistory, WithABlockSizeBelow32KBEveryBlockStandsAlone) {
  uint32_t blockSize = 1000, outputSize = 0;
  MszipCompressor* handle = nullptr;
  ASSERT_EQ(mszipCreate(&blockSize, countingAllocate, countingRelease, &outputSize, &handle), resultOk);
  Bytes text = textBytes(1000, 51);
  Bytes out(outputSize);
  // Each round repeats the same 1000 bytes, which would invite references to the round before;
  // decoding with an empty dictionary shows there are none.
  for (int i = 0; i < 4; ++i) {
    uint32_t written = 0;
    ASSERT_EQ(mszipCompressBlock(handle, text.data(), 1000, out.data(), outputSize, &written), resultOk);
    DecodedBlock decoded = decodeMszipBlock(Bytes(out.begin(), out.begin() + written), {});
    ASSERT_TRUE(decoded.ok) << i << ": " << decoded.error;
    EXPECT_EQ(decoded.data, text);
  }
  EXPECT_EQ(mszipDestroy(handle), resultOk);
}

TEST(MszipHistory, IdenticalFullBlocksCostAFewHundredBytes) {
  // The random block is the hardest case: it barely shrinks the first time, so a small second
  // result can only come from matches 32768 bytes back.
  for (const Bytes& block : {randomBytes(fullBlock, 21), codeBytes(fullBlock), textBytes(fullBlock, 22)}) {
    Encoder encoder;
    Bytes first = encoder.compress(block);
    Bytes second = encoder.compress(block);
    EXPECT_LT(second.size(), 500u) << "first block " << first.size();
    DecodedBlock decoded = decodeMszipBlock(second, block);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.data, block);
  }
}

// Incompressible data becomes one stored deflate block, read here byte by
// byte: "CK", the header bits (last block, type 0) padded to a byte, the
// length and its complement, then the data.
TEST(MszipBlockType, IncompressibleDataIsStoredInLengthPlusSevenBytes) {
  for (uint32_t length : {100u, 5000u, 32767u, 32768u}) {
    Bytes data = randomBytes(length, length);
    Encoder encoder;
    Bytes out = encoder.compress(data);
    // The seven bytes are two for the signature, one for the header bits and four for the length
    // and its complement.
    ASSERT_EQ(out.size(), length + 7u) << length;
    EXPECT_EQ(out[0], 'C');
    EXPECT_EQ(out[1], 'K');
    EXPECT_EQ(out[2], 0x01);
    // Both fields are stored low byte first: length 5000 is 0x1388, giving 0x88 then 0x13, and its
    // complement 0xEC77 gives 0x77 then 0xEC.
    EXPECT_EQ(out[3] | (out[4] << 8), static_cast<int>(length & 0xFFFF));
    EXPECT_EQ(out[5] | (out[6] << 8), static_cast<int>(~length & 0xFFFF));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin() + 7)) << length;
  }
}

TEST(MszipBlockType, ShortDataUsesFixedCodesAndLongTextDynamicCodes) {
  struct Case {
    const char* name;
    Bytes data;
    uint32_t type;  // the block-type bits of the first deflate block
  } cases[] = {
      {"empty", {}, 1},
      {"tiny", Bytes{'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}, 1},
      {"text", textBytes(fullBlock, 31), 2},
      {"zeros", Bytes(fullBlock, 0), 2},
      {"one random byte", randomBytes(1, 3), 1},
  };
  for (const Case& c : cases) {
    Encoder encoder;
    Bytes out = encoder.compress(c.data);
    ASSERT_GT(out.size(), 2u);
    // Deflate fills bytes from the low end, so bit 0 of the byte after the signature is the
    // last-block flag and bits 1 and 2 are the type: 1 for fixed codes, 2 for dynamic ones. A byte
    // of 0x03 would be a last block of type 1.
    EXPECT_EQ((out[2] >> 1) & 3u, c.type) << c.name;
  }
}

TEST(MszipBlockType, ChangingDataEndsDeflateBlocksInsideOneMszipBlock) {
  // Well-compressible literal-heavy data, then random bytes: the codes of
  // the first part are worth ending once the data changes.
  Bytes data = repeatedChunks(20000, 41);
  // Fills the rest of one full block with 32768 - 20000 = 12768 random bytes, so the change falls
  // inside a single MSZIP block.
  Bytes tail = randomBytes(fullBlock - data.size(), 42);
  data.insert(data.end(), tail.begin(), tail.end());
  Encoder encoder;
  Bytes out = encoder.compress(data);
  DecodedBlock decoded = decodeMszipBlock(out, {});
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.data, data);
  EXPECT_GE(decoded.deflateBlocks, 2u);
  // The random tail cannot be expected to shrink, so the total of 22768 bytes requires the
  // repetitive part to come down to about half its size or less.
  EXPECT_LT(out.size(), tail.size() + 20000 / 2);
}
