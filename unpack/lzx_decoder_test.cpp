// The LZX decoder against hand-made streams: every block type, trees sent as
// differences with and without runs, repeat offsets, frames and the window's
// wrap, E8 translation, and damaged or truncated input.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "unpack/lzx_decoder.h"
#include "unpack/lzx_test_writer.h"

using namespace lzxtest;

namespace {

unsigned slotsFor(unsigned windowBits) { return windowBits < 20 ? 2 * windowBits : windowBits == 20 ? 42 : 50; }

class Decoder {
 public:
  explicit Decoder(unsigned windowBits) : memory_(lzxDecoderMemorySize(windowBits)) {
    d_ = lzxDecoderCreate(memory_.data(), static_cast<uint32_t>(memory_.size()), windowBits);
  }
  LzxDecoder* get() { return d_; }
  // Decodes the frames in order; the result of the first failing one.
  DecodeResult run(const std::vector<Frame>& frames, std::vector<uint8_t>* out) {
    out->clear();
    std::vector<uint8_t> block(32768);
    for (const Frame& f : frames) {
      DecodeResult r = lzxDecodeBlock(d_, f.bytes.data(), static_cast<uint32_t>(f.bytes.size()),
                                      block.data(), f.size);
      if (r != decodeOk) return r;
      out->insert(out->end(), block.begin(), block.begin() + f.size);
    }
    return decodeOk;
  }

 private:
  std::vector<uint8_t> memory_;
  LzxDecoder* d_;
};

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng() & 0xFF);
  // No 0xE8: these tests do not translate, the E8 tests below do.
  for (auto& b : v)
    if (b == 0xE8) b = 0;
  return v;
}

TEST(LzxDecoder, RefusesBadArguments) {
  EXPECT_EQ(lzxDecoderMemorySize(14), 0u);
  EXPECT_EQ(lzxDecoderMemorySize(22), 0u);
  std::vector<uint8_t> memory(lzxDecoderMemorySize(15));
  EXPECT_EQ(lzxDecoderCreate(memory.data(), static_cast<uint32_t>(memory.size() - 1), 15), nullptr);
  EXPECT_EQ(lzxDecoderCreate(nullptr, static_cast<uint32_t>(memory.size()), 15), nullptr);
  // Any alignment of the caller's memory is fine.
  LzxDecoder* d = lzxDecoderCreate(memory.data() + 1, static_cast<uint32_t>(memory.size() - 1), 16);
  EXPECT_EQ(d, nullptr);  // 2^16 needs more
  d = lzxDecoderCreate(memory.data(), static_cast<uint32_t>(memory.size()), 15);
  ASSERT_NE(d, nullptr);
  uint8_t out[16];
  std::vector<uint8_t> big(32769);
  EXPECT_EQ(lzxDecodeBlock(d, out, 1, big.data(), 32769), decodeBadArgument);
  EXPECT_EQ(lzxDecodeBlock(d, nullptr, 4, out, 4), decodeBadArgument);
  EXPECT_EQ(lzxDecodeBlock(nullptr, out, 4, out, 4), decodeBadArgument);
}

// Uncompressed blocks: a single one, an odd one whose pad byte sits mid-frame,
// one spanning frames, and an odd one ending exactly on a frame boundary with
// its pad byte at the end of that frame or opening the next.
TEST(LzxDecoder, UncompressedBlocks) {
  struct Case {
    const char* name;
    std::vector<size_t> blockSizes;
    bool padInNextFrame;
  } cases[] = {
      {"one block", {100}, true},
      {"odd then even", {101, 50}, true},
      {"odd then odd", {7, 9, 11}, true},
      {"spans frames", {40000, 3}, true},
      {"odd ends frame, pad opens next", {32767, 1, 200}, true},
      {"odd ends frame, pad ends it", {32767, 1, 200}, false},
      {"odd ends folder, pad alone", {32767, 1}, true},
      {"exactly two frames", {65536}, true},
  };
  for (const Case& c : cases) {
    Folder folder(slotsFor(16));
    folder.padInNextFrame = c.padInNextFrame;
    folder.header(0);
    std::vector<uint8_t> expected;
    uint32_t seed = 1;
    for (size_t size : c.blockSizes) {
      std::vector<uint8_t> bytes = randomBytes(size, seed++);
      folder.uncompressed(bytes, 1, 1, 1);
      expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    folder.finish();
    Decoder d(16);
    std::vector<uint8_t> out;
    ASSERT_EQ(d.run(folder.frames, &out), decodeOk) << c.name;
    EXPECT_EQ(out, expected) << c.name;
  }
}

// An uncompressed block whose header ends exactly on a word boundary is
// padded with a whole 16-bit word before R0..R2; one ending inside a word,
// with the rest of that word.
TEST(LzxDecoder, UncompressedBlockPaddingAtAndOffAWordBoundary) {
  const unsigned slots = slotsFor(16);
  Trees trees = defaultTrees(slots);
  for (int wanted : {5, 6}) {  // header bits after the literals: 27 more, aligned when 5
    Folder folder(slots);
    std::vector<Item> items;
    for (int k = 1; k <= 16; ++k) {
      Folder trial = folder;
      trial.header(0);
      std::vector<Item> lits(k, lit('a'));
      trial.treeBlock(1, k, trees);
      trial.items(1, trees, lits);
      if (trial.w.pendingBits() == wanted) {
        items = lits;
        break;
      }
    }
    ASSERT_FALSE(items.empty());
    folder.header(0);
    folder.treeBlock(1, static_cast<uint32_t>(items.size()), trees);
    folder.items(1, trees, items);
    std::vector<uint8_t> raw = randomBytes(33, 4);
    folder.uncompressed(raw, 1, 1, 1);
    folder.finish();
    std::vector<uint8_t> expected(items.size(), 'a');
    expected.insert(expected.end(), raw.begin(), raw.end());
    Decoder d(16);
    std::vector<uint8_t> out;
    ASSERT_EQ(d.run(folder.frames, &out), decodeOk) << wanted;
    EXPECT_EQ(out, expected) << wanted;
  }
}

// Verbatim and aligned blocks in every window size: literals (some with codes
// longer than the fast table), new offsets in every footer width the window
// allows, the three repeat offsets, lengths from the length tree, trees sent
// as differences to the previous block's, with and without runs, and R0..R2
// carried out of an uncompressed block.
TEST(LzxDecoder, VerbatimAndAlignedBlocksInEveryWindow) {
  for (unsigned bits = 15; bits <= 21; ++bits) {
    const unsigned slots = slotsFor(bits);
    const uint32_t window = 1u << bits;
    Folder folder(slots);
    Model model;
    folder.header(0);

    // Enough history for the largest offsets: uncompressed frames.
    std::vector<uint8_t> history = randomBytes(window - 32768, bits);
    for (size_t at = 0; at < history.size(); at += 32768) {
      std::vector<uint8_t> part(history.begin() + at, history.begin() + at + 32768);
      folder.uncompressed(part, 3, 2, 1);
      model.out.insert(model.out.end(), part.begin(), part.end());
    }
    if (!history.empty()) model.r0 = 3, model.r1 = 2, model.r2 = 1;

    std::vector<Item> items = {lit('L'), lit('Z'), lit('X'), lit(0xF5), lit(0x00)};
    if (history.empty()) items.push_back(match(3, 5 + 2));
    // One new offset per slot the window has, with its largest footer.
    for (unsigned slot = 4; slot < slots; ++slot) {
      uint32_t off = slotBase(slot) + (1u << footerBits(slot)) - 1;
      if (off - 2 > model.out.size() + 40) off = static_cast<uint32_t>(model.out.size() + 2);
      items.push_back(match(2 + slot % 200, off));
    }
    items.push_back(match(9, 0));    // R0
    items.push_back(match(10, 1));   // swap R0, R1
    items.push_back(match(257, 2));  // swap R0, R2; length symbol 248 has a 12-bit code
    items.push_back(match(200, 3));  // distance 1
    items.push_back(lit(0xFF));
    uint32_t size1 = 0;
    for (const Item& it : items) size1 += it.literal >= 0 ? 1 : it.length;
    Trees trees = defaultTrees(slots);
    folder.treeBlock(1, size1, trees);
    folder.items(1, trees, items);
    model.apply(items);

    // Aligned block with other lengths, sent with runs; offsets whose low
    // three bits go through the aligned tree.
    Trees other = defaultTrees(slots);
    for (unsigned s = 0; s < 256; ++s) other.main[s] = s < 0x80 ? 9 : (s < 0xF0 ? 10 : 0);
    for (unsigned s = 0x80; s < 0xF0; ++s) other.main[s] = 10;
    other.length.assign(249, 0);
    for (unsigned s = 0; s < 16; ++s) other.length[s] = 4;
    other.aligned = {2, 2, 3, 3, 4, 4, 4, 4};
    std::vector<Item> aligned = {lit('a')};
    for (uint32_t off : {3u, 4u, 6u, 9u, 16u, 17u, 23u, 24u, 31u, 33u, 100u, 1000u, 12345u})
      if (off - 2 <= model.out.size() + 1) aligned.push_back(match(9 + off % 16, off));
    aligned.push_back(match(5, 1));
    uint32_t size2 = 0;
    for (const Item& it : aligned) size2 += it.literal >= 0 ? 1 : it.length;
    folder.treeBlock(2, size2, other, true);
    folder.items(2, other, aligned);
    model.apply(aligned);

    // An uncompressed block hands its R0..R2 to the next block.
    std::vector<uint8_t> raw = randomBytes(64, 99);
    folder.uncompressed(raw, 40, 30, 20);
    model.out.insert(model.out.end(), raw.begin(), raw.end());
    model.r0 = 40, model.r1 = 30, model.r2 = 20;
    std::vector<Item> repeats = {match(4, 0), match(4, 1), match(4, 2)};
    folder.treeBlock(1, 12, trees);
    folder.items(1, trees, repeats);
    model.apply(repeats);
    folder.finish();

    Decoder d(bits);
    std::vector<uint8_t> out;
    ASSERT_EQ(d.run(folder.frames, &out), decodeOk) << "window 2^" << bits;
    EXPECT_TRUE(out == model.out) << "window 2^" << bits;

    // A reset starts the next folder afresh: same frames, same result.
    lzxDecoderReset(d.get());
    ASSERT_EQ(d.run(folder.frames, &out), decodeOk) << "window 2^" << bits;
    EXPECT_TRUE(out == model.out) << "window 2^" << bits;
  }
}

// A verbatim block running over several frames, in a 2^15 window that has
// wrapped, with matches reaching back across the window's end.
TEST(LzxDecoder, BlocksSpanFramesAndMatchesReachAcrossTheWrap) {
  const unsigned slots = slotsFor(15);
  Folder folder(slots);
  Model model;
  folder.header(0);
  std::vector<uint8_t> first = randomBytes(32768, 5);
  folder.uncompressed(first, 1, 1, 1);
  model.out = first;
  std::vector<Item> items;
  uint32_t size = 0;
  std::mt19937 rng(7);
  while (size < 3 * 32768) {
    uint32_t room = 32768 - size % 32768;
    if (room < 260 || rng() % 3 == 0) {
      items.push_back(lit(static_cast<uint8_t>(rng() % 0xE0)));
      size += 1;
    } else {
      uint32_t length = 2 + rng() % 256;
      uint32_t distance = 1 + rng() % 32760;
      items.push_back(match(length, distance + 2));
      size += length;
    }
  }
  Trees trees = defaultTrees(slots);
  folder.treeBlock(1, size, trees);
  folder.items(1, trees, items);
  model.apply(items);
  folder.finish();
  ASSERT_EQ(folder.frames.size(), 4u);
  Decoder d(15);
  std::vector<uint8_t> out;
  ASSERT_EQ(d.run(folder.frames, &out), decodeOk);
  EXPECT_TRUE(out == model.out);
}

// Matches in a wrapped 2^15 window that its end cuts after 1 to 40 bytes,
// or not at all, and the longest distances, whose bytes stand just ahead of
// the place they are copied to: the copy takes each piece on its own.
TEST(LzxDecoder, MatchesCutByTheWindowsEnd) {
  const unsigned slots = slotsFor(15);
  Folder folder(slots);
  Model model;
  folder.header(0);
  std::vector<uint8_t> first = randomBytes(32768, 11);
  folder.uncompressed(first, 1, 1, 1);
  model.out = first;
  std::vector<Item> items;
  uint32_t size = 0;
  auto push = [&](uint32_t length, uint32_t distance) {
    while (32768 - size % 32768 < length) items.push_back(lit(static_cast<uint8_t>(size++ % 0xE0)));
    items.push_back(match(length, distance + 2));
    size += length;
    items.push_back(lit('-'));
    size += 1;
  };
  for (uint32_t before : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 40u})
    for (uint32_t length : {2u, 3u, 4u, 5u, 8u, 9u, 16u, 17u, 40u}) push(length, size % 32768 + before);
  for (uint32_t distance : {32765u, 32764u, 32762u, 32761u, 32760u, 32757u})
    for (uint32_t length : {2u, 3u, 4u, 5u, 9u, 20u}) push(length, distance);
  Trees trees = defaultTrees(slots);
  folder.treeBlock(1, size, trees);
  folder.items(1, trees, items);
  model.apply(items);
  folder.finish();
  Decoder d(15);
  std::vector<uint8_t> out;
  ASSERT_EQ(d.run(folder.frames, &out), decodeOk);
  EXPECT_TRUE(out == model.out);
}

struct E8Case {
  uint32_t at;         // offset of the 0xE8 byte in the frame
  int32_t stored;      // operand as stored
  int32_t expected;    // operand after decoding
};

void putOperand(std::vector<uint8_t>& v, uint32_t at, int32_t value) {
  v[at] = 0xE8;
  for (int i = 0; i < 4; ++i) v[at + 1 + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// E8 translation is undone where the encoder applied it: absolute targets
// inside the translation size become relative again; the last 10 bytes of a
// frame and frames of 10 bytes or fewer are left alone.
TEST(LzxDecoder, UndoesE8Translation) {
  const uint32_t ts = 12000000;
  // Frame 1 (32,768 bytes) at folder position 0, frame 2 (300 bytes) after it.
  std::vector<E8Case> first = {
      {0, 100, 100},                                            // target 100 from position 0
      {10, 1000, 990},                                          // positive absolute value
      {20, -5, static_cast<int32_t>(ts - 5)},                   // negative, >= -position
      {30, -31, -31},                                           // below -position: untouched
      {40, static_cast<int32_t>(ts), static_cast<int32_t>(ts)},  // at the size: untouched
      {50, static_cast<int32_t>(ts - 1), static_cast<int32_t>(ts - 1 - 50)},
      {32768 - 11, 500, 500 - (32768 - 11)},                    // the last spot translated
  };
  std::vector<E8Case> second = {
      {5, 40000, 40000 - (32768 + 5)},  // positions count from the folder start
      {300 - 10, 500, 500},             // within the last 10 bytes
      {300 - 5, 500, 500},
  };
  std::vector<uint8_t> frame1(32768, 0x11), frame2(300, 0x11);
  for (const E8Case& c : first) putOperand(frame1, c.at, c.stored);
  for (const E8Case& c : second) putOperand(frame2, c.at, c.stored);
  Folder folder(slotsFor(16));
  folder.header(ts);
  folder.uncompressed(frame1, 1, 1, 1);
  folder.uncompressed(frame2, 1, 1, 1);
  folder.finish();
  Decoder d(16);
  std::vector<uint8_t> out;
  ASSERT_EQ(d.run(folder.frames, &out), decodeOk);
  int32_t got;
  for (const E8Case& c : first) {
    memcpy(&got, &out[c.at + 1], 4);
    EXPECT_EQ(got, c.expected) << "E8 at " << c.at;
  }
  for (const E8Case& c : second) {
    memcpy(&got, &out[32768 + c.at + 1], 4);
    EXPECT_EQ(got, c.expected) << "E8 at 32768 + " << c.at;
  }

  // A frame of 10 bytes or fewer is not translated; nor is a folder whose
  // header carries no translation size.
  for (uint32_t header : {ts, 0u}) {
    for (uint32_t size : {10u, 11u}) {
      Folder small(slotsFor(16));
      small.header(header);
      small.uncompressed(std::vector<uint8_t>(32768, 0), 1, 1, 1);
      std::vector<uint8_t> tiny(size, 0);
      putOperand(tiny, 0, 40000);
      small.uncompressed(tiny, 1, 1, 1);
      small.finish();
      Decoder dd(16);
      ASSERT_EQ(dd.run(small.frames, &out), decodeOk);
      memcpy(&got, &out[32768 + 1], 4);
      bool translated = header && size > 10;
      EXPECT_EQ(got, translated ? 40000 - 32768 : 40000) << "size " << size << " header " << header;
    }
  }
}

// After 32,768 frames (1 GB) of a folder, E8 bytes are no longer translated.
TEST(LzxDecoder, E8TranslationEndsAfter32768Frames) {
  const uint32_t ts = 12000000;
  Folder folder(slotsFor(15));
  folder.header(ts);
  std::vector<uint8_t> zeros(32768, 0);
  std::vector<uint8_t> marked(32768, 0);
  putOperand(marked, 100, 5000);
  folder.uncompressed(zeros, 1, 1, 1);
  // Every later frame is the same raw bytes of one long uncompressed block.
  Frame plain = folder.frames[0];
  Decoder d(15);
  std::vector<uint8_t> out(32768);
  ASSERT_EQ(lzxDecodeBlock(d.get(), plain.bytes.data(), static_cast<uint32_t>(plain.bytes.size()), out.data(), 32768),
            decodeOk);
  // A 16 MB uncompressed block header is followed by raw frames; build the
  // rest by hand: one block of 32767 frames, then two marked frames.
  BitWriter w;
  auto blockHeader = [&](uint32_t size) {
    w.bits(3, 3);
    w.bits(size >> 16, 8);
    w.bits((size >> 8) & 0xFF, 8);
    w.bits(size & 0xFF, 8);
    w.alignUncompressed();
    w.u32(1), w.u32(1), w.u32(1);
  };
  uint32_t frame = 1;
  const uint32_t perBlock = 511;  // frames per 24-bit block size
  while (frame < 32767) {
    uint32_t n = 32767 - frame < perBlock ? 32767 - frame : perBlock;
    blockHeader(n * 32768);
    std::vector<uint8_t> head = w.take();
    head.insert(head.end(), zeros.begin(), zeros.end());
    ASSERT_EQ(lzxDecodeBlock(d.get(), head.data(), static_cast<uint32_t>(head.size()), out.data(), 32768), decodeOk);
    for (uint32_t i = 1; i < n; ++i)
      ASSERT_EQ(lzxDecodeBlock(d.get(), zeros.data(), 32768, out.data(), 32768), decodeOk);
    frame += n;
  }
  // Frame 32767 (the last translated) and frame 32768 (the first not).
  for (int k = 0; k < 2; ++k) {
    blockHeader(32768);
    std::vector<uint8_t> head = w.take();
    head.insert(head.end(), marked.begin(), marked.end());
    ASSERT_EQ(lzxDecodeBlock(d.get(), head.data(), static_cast<uint32_t>(head.size()), out.data(), 32768), decodeOk);
    int32_t got;
    memcpy(&got, &out[101], 4);
    int64_t position = static_cast<int64_t>(32767 + k) * 32768 + 100;
    EXPECT_EQ(got, k == 0 ? static_cast<int32_t>(5000 - position) : 5000) << "frame " << 32767 + k;
  }
}

// Damaged streams: each is refused with decodeDataError, and the decoder
// refuses everything after that until it is reset.
TEST(LzxDecoder, RefusesDamagedStreams) {
  const unsigned slots = slotsFor(16);
  Trees trees = defaultTrees(slots);
  struct Case {
    const char* name;
    std::function<std::vector<Frame>()> build;
  };
  auto verbatim = [&](std::vector<Item> items, uint32_t size, Trees t) {
    Folder f(slots);
    f.header(0);
    f.treeBlock(1, size, t);
    f.items(1, t, items);
    f.finish();
    return f.frames;
  };
  auto itemsSize = [](const std::vector<Item>& items) {
    uint32_t n = 0;
    for (const Item& it : items) n += it.literal >= 0 ? 1 : it.length;
    return n;
  };
  std::vector<Case> cases = {
      {"match before the folder start",
       [&] { std::vector<Item> i = {lit('a'), lit('b'), match(3, 5 + 2)}; return verbatim(i, 5, trees); }},
      {"repeat offset 1 before the start",
       [&] { std::vector<Item> i = {match(3, 0)}; return verbatim(i, 3, trees); }},
      {"match past the end of the frame",
       [&] {
         std::vector<Item> i = {lit('a'), match(20, 3)};
         std::vector<Frame> f = verbatim(i, 21, trees);
         f[0].size = 10;
         return f;
       }},
      {"match past the end of the block",
       [&] {
         Folder f(slots);
         f.header(0);
         f.treeBlock(1, 5, trees);
         std::vector<Item> i = {lit('a'), match(20, 3)};
         f.items(1, trees, i);
         f.finish();
         f.frames[0].size = 21;
         return f.frames;
       }},
      {"block type 0",
       [&] { Folder f(slots); f.header(0); f.blockHeader(0, 10); f.finish(); f.frames[0].size = 10; return f.frames; }},
      {"block type 5",
       [&] { Folder f(slots); f.header(0); f.blockHeader(5, 10); f.finish(); f.frames[0].size = 10; return f.frames; }},
      {"block size 0",
       [&] { Folder f(slots); f.header(0); f.blockHeader(1, 0); f.finish(); f.frames[0].size = 10; return f.frames; }},
      {"over-subscribed main tree",
       [&] {
         Trees t = trees;
         t.main.assign(t.main.size(), 1);
         std::vector<Frame> f = verbatim({}, 10, t);
         f[0].size = 10;
         return f;
       }},
      {"unassigned code (empty main tree)",
       [&] {
         Trees t = trees;
         t.main.assign(t.main.size(), 0);
         std::vector<Frame> f = verbatim({}, 10, t);
         f[0].size = 10;
         f[0].bytes.resize(f[0].bytes.size() + 8, 0xFF);
         return f;
       }},
      {"zero run past the end of the tree",
       [&] {
         Folder f(slots);
         f.header(0);
         f.blockHeader(1, 10);
         std::vector<uint8_t> pre(20);
         for (int s = 0; s < 20; ++s) pre[s] = s < 12 ? 4 : 5;
         std::vector<uint32_t> codes = canonicalCodes(pre);
         for (int s = 0; s < 20; ++s) f.w.bits(pre[s], 4);
         for (int k = 0; k < 6; ++k) f.w.bits(codes[18], 5), f.w.bits(31, 5);  // 6 x 51 > 256
         f.finish();
         f.frames[0].size = 10;
         return f.frames;
       }},
      {"repeat run difference above 16",
       [&] {
         Folder f(slots);
         f.header(0);
         f.blockHeader(1, 10);
         std::vector<uint8_t> pre(20);
         for (int s = 0; s < 20; ++s) pre[s] = s < 12 ? 4 : 5;
         std::vector<uint32_t> codes = canonicalCodes(pre);
         for (int s = 0; s < 20; ++s) f.w.bits(pre[s], 4);
         f.w.bits(codes[19], 5), f.w.bits(0, 1), f.w.bits(codes[17], 5);
         f.finish();
         f.frames[0].size = 10;
         return f.frames;
       }},
      {"repeat offset 0 from an uncompressed block",
       [&] {
         Folder f(slots);
         f.header(0);
         f.uncompressed({1, 2, 3, 4}, 0, 1, 1);
         std::vector<Item> i = {match(3, 0)};
         f.treeBlock(1, 3, trees);
         f.items(1, trees, i);
         f.finish();
         return f.frames;
       }},
      {"uncompressed block cut short",
       [&] {
         Folder f(slots);
         f.header(0);
         f.uncompressed(std::vector<uint8_t>(100, 7), 1, 1, 1);
         f.finish();
         f.frames[0].bytes.resize(f.frames[0].bytes.size() - 2);
         return f.frames;
       }},
      {"uncompressed block without its repeat offsets",
       [&] {
         Folder f(slots);
         f.header(0);
         f.uncompressed(std::vector<uint8_t>(100, 7), 1, 1, 1);
         f.finish();
         f.frames[0].bytes.resize(10);
         return f.frames;
       }},
      {"frame longer than its block data",
       [&] {
         std::vector<Item> i = {lit('a'), lit('b')};
         std::vector<Frame> f = verbatim(i, itemsSize(i), trees);
         f[0].size = 3;  // the stream ends: the next block header is beyond the input
         return f;
       }},
  };
  for (const Case& c : cases) {
    Decoder d(16);
    std::vector<uint8_t> out;
    std::vector<Frame> frames = c.build();
    EXPECT_EQ(d.run(frames, &out), decodeDataError) << c.name;
    // Refused until reset, even with good input.
    uint8_t good[] = {0, 0x30, 0, 0, 0, 0, 0, 0};
    uint8_t buf[4];
    EXPECT_EQ(lzxDecodeBlock(d.get(), good, sizeof good, buf, 1), decodeDataError) << c.name;
  }
}

// Every truncation of a valid folder's frames is refused (or, when it cuts
// only padding, decodes the same bytes); none reads outside the input, which
// the sanitizer build checks on exact-size copies.
TEST(LzxDecoder, TruncatedFramesAreRefused) {
  const unsigned slots = slotsFor(17);
  Folder folder(slots);
  Model model;
  folder.header(12000000);
  Trees trees = defaultTrees(slots);
  std::vector<Item> items;
  for (int k = 0; k < 300; ++k) items.push_back(k % 4 != 1 ? lit(static_cast<uint8_t>('a' + k % 26)) : match(2 + k % 30, k > 4 ? 0 : 3));
  uint32_t size = 0;
  for (const Item& it : items) size += it.literal >= 0 ? 1 : it.length;
  folder.treeBlock(1, size, trees);
  folder.items(1, trees, items);
  folder.uncompressed(randomBytes(33, 3), 1, 2, 3);
  folder.treeBlock(2, size, trees);
  folder.items(2, trees, items);
  folder.finish();
  ASSERT_EQ(folder.frames.size(), 1u);
  Decoder whole(17);
  std::vector<uint8_t> expected;
  ASSERT_EQ(whole.run(folder.frames, &expected), decodeOk);
  const std::vector<uint8_t>& bytes = folder.frames[0].bytes;
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);  // exact size: ASan sees any overread
    Decoder d(17);
    std::vector<uint8_t> out;
    DecodeResult r = d.run({Frame{cut, folder.frames[0].size}}, &out);
    if (r == decodeOk) EXPECT_EQ(out, expected) << "cut at " << n;
    else EXPECT_EQ(r, decodeDataError) << "cut at " << n;
    if (n + 2 < bytes.size()) {
      EXPECT_NE(r, decodeOk) << "cut at " << n;
    }
  }
}

}  // namespace
