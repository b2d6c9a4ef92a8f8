// Trees and blocks: code lengths, tree transmission read back with the
// test's own pretree decoder, the block type choice and split points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "lzx/lzx_encoder.h"
#include "lzx/testing/bit_reader.h"
#include "lzx/testing/lzx_test_support.h"

using namespace lzxtest;

namespace {

// lzxCreate refuses a null delivery callback, so the fixture passes this one. The tests below
// drive the encoder's inner functions directly and look at its buffers instead of at delivered
// frames.
int noDeliver(void*, const uint8_t*, int, int) { return 0; }

// Owns a compressor handle and exposes the encoder inside it, so a test can lay down items by hand
// and call one stage of block encoding on them. `e` belongs to the handle and is gone once the
// destructor has run. Helpers take the fixture by reference, because the handle must be destroyed
// once.
struct Encoder {
  LzxCompressor* h = nullptr;
  lzx::LzxEncoder* e = nullptr;
  explicit Encoder(uint32_t window = 1u << 15) {
    const uint32_t maxBlock = 32768;
    uint32_t maxOut;
    EXPECT_EQ(lzxCreate(&maxBlock, {window, 65536}, countingAlloc, countingFree, &maxOut, &h,
                        noDeliver, nullptr),
              resultOk);
    e = h->encoder;
  }
  ~Encoder() { lzxDestroy(h); }
  // The bytes written since the buffer start, padded to a whole word.
  std::vector<uint8_t> written() {
    // The padding goes through the encoder itself and stays in its stream, so call this once,
    // after the last write under test.
    lzx::writeBits(*e, 16, 0);
    lzx::writeBits(*e, 16, 0);
    return std::vector<uint8_t>(e->outBuf, e->outBuf + e->writePos);
  }
  // Leaves the item's bit in matchFlags alone: a clear bit is what marks a literal, so the flags
  // must still be zero from here on.
  void appendLiteral(uint8_t b) { e->itemBytes[e->itemCount++] = b; }
  // Appends a match as the block encoder reads it: the byte holds len - 2, so lengths 2 to 257
  // fit, and `off` is the formatted offset, where values below 3 stand for repeats. Item 10 sets
  // bit 2 of flag byte 1. Nothing checks the buffer limits here; callers keep their item and match
  // counts within them.
  void appendMatch(uint32_t len, uint32_t off) {
    const uint32_t i = e->itemCount++;
    e->itemBytes[i] = static_cast<uint8_t>(len - 2);
    e->matchFlags[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
    e->offsets[e->matchCount++] = off;
  }
};

// Sums the code space the lengths take, in units of a 16-bit code, so a complete code gives
// exactly 65536: two codes of length 1 give 32768 + 32768. Unused symbols (length 0) take none,
// and a length above 16 would make the shift invalid.
uint64_t kraft(const std::vector<uint8_t>& lengths) {
  uint64_t sum = 0;
  for (uint8_t l : lengths) {
    if (l) sum += uint64_t{1} << (16 - l);
  }
  return sum;
}

TEST(LzxHuffman, OneUsedSymbolGetsAPartner) {
  auto work = std::make_unique<lzx::HuffmanWork>();
  for (uint32_t used : {0u, 5u}) {
    // The builder is handed two entries per symbol, here 16 for 8 symbols; only the first half
    // holds counts.
    std::vector<uint16_t> freq(16, 0);
    freq[used] = 3;
    // Starting from 9 instead of 0 shows that the builder also writes the zero lengths of unused
    // symbols.
    std::vector<uint8_t> lengths(8, 9);
    std::vector<uint16_t> codes(8, 0);
    lzx::buildHuffmanCode(*work, 8, freq.data(), lengths.data(), codes.data());
    // The partner is the lowest unused symbol: 1 when symbol 0 is used, 0 when symbol 5 is. Both
    // get length 1, and the lower symbol gets code 0.
    const uint32_t partner = used == 0 ? 1 : 0;
    for (uint32_t s = 0; s < 8; ++s) {
      EXPECT_EQ(lengths[s], (s == used || s == partner) ? 1 : 0) << used << " " << s;
    }
    EXPECT_EQ(codes[std::min(used, partner)], 0);
    EXPECT_EQ(codes[std::max(used, partner)], 1);
  }
  std::vector<uint16_t> none(16, 0);
  std::vector<uint8_t> lengths(8, 9);
  lzx::buildHuffmanCode(*work, 8, none.data(), lengths.data(), nullptr);
  EXPECT_EQ(lengths, std::vector<uint8_t>(8, 0));
}

TEST(LzxHuffman, LengthsStayWithin16BitsAndFormACompleteCode) {
  auto work = std::make_unique<lzx::HuffmanWork>();
  struct Case {
    const char* name;
    std::vector<uint16_t> freq;
  } cases[] = {
      {"fibonacci", {}}, {"equal", std::vector<uint16_t>(256, 7)}, {"mixed", {}}};
  // Fibonacci counts make the most lopsided tree: 22 of them would reach depth 21 without a limit,
  // so this case forces the cap at 16. The largest value computed is 46368, which still fits 16
  // bits.
  uint16_t a = 1, b = 1;
  for (int i = 0; i < 22; ++i) {
    cases[0].freq.push_back(a);
    const uint16_t c = static_cast<uint16_t>(a + b);
    a = b, b = c;
  }
  // 656 symbols are 256 literals plus 8 for each of 50 position slots. Every seventh count is zero
  // and the others run from 1 to 97, so used and unused symbols are interleaved.
  for (int i = 0; i < 656; ++i) cases[2].freq.push_back(static_cast<uint16_t>(i % 7 == 0 ? 0 : 1 + i * i % 97));
  for (Case& k : cases) {
    const uint32_t n = static_cast<uint32_t>(k.freq.size());
    // The builder works on a copy, so the checks below compare against the untouched counts
    // whatever it does to its array.
    std::vector<uint16_t> freq(k.freq);
    freq.resize(2 * n);
    std::vector<uint8_t> lengths(n);
    std::vector<uint16_t> codes(n);
    lzx::buildHuffmanCode(*work, n, freq.data(), lengths.data(), codes.data());
    for (uint32_t s = 0; s < n; ++s) {
      ASSERT_LE(lengths[s], 16) << k.name;
      ASSERT_EQ(lengths[s] == 0, k.freq[s] == 0) << k.name << " " << s;
    }
    // For the equal case this is 256 codes of length 8, each taking 256 units.
    EXPECT_EQ(kraft(lengths), 65536u) << k.name;
    // Rarer symbols never get shorter codes than more frequent ones.
    for (uint32_t s = 0; s < n; ++s) {
      for (uint32_t t = 0; t < n; ++t) {
        if (k.freq[s] && k.freq[t] && k.freq[s] < k.freq[t]) {
          ASSERT_GE(lengths[s], lengths[t]) << k.name;
        }
      }
    }
    // Canonical: the decoder's reading of the lengths gives the same codes.
    for (uint32_t s = 0; s < n; ++s) {
      if (!lengths[s]) continue;
      std::vector<uint8_t> bytes;
      // Puts the code at the top of a 16-bit word stored low byte first, the way the LZX bit
      // stream is laid out. Code 2 of length 2 becomes 0x8000, bytes 00 80.
      const uint32_t v = static_cast<uint32_t>(codes[s]) << (16 - lengths[s]);
      bytes.push_back(static_cast<uint8_t>(v));
      bytes.push_back(static_cast<uint8_t>(v >> 8));
      BitReader r(bytes);
      ASSERT_EQ(r.symbol(lengths), s) << k.name;
    }
  }
  EXPECT_EQ(cases[1].freq.size(), 256u);
}

// Reads back one tree's transmission: the 20 pretree lengths, then
// (symbol, extra) decisions until `count` entries are covered.
std::vector<std::pair<uint32_t, uint32_t>> readTree(BitReader& r, uint32_t count) {
  std::vector<uint8_t> pre(20);
  for (auto& l : pre) l = static_cast<uint8_t>(r.bits(4));
  std::vector<std::pair<uint32_t, uint32_t>> out;
  uint32_t covered = 0;
  while (covered < count) {
    const uint32_t sym = r.symbol(pre);
    if (sym == 17) {
      const uint32_t x = r.bits(4);
      out.push_back({17, x});
      covered += x + 4;
    } else if (sym == 18) {
      const uint32_t x = r.bits(5);
      out.push_back({18, x});
      covered += x + 20;
    } else if (sym == 19) {
      // One run of equal lengths yields two pairs: the run itself and the difference symbol that
      // all its entries share.
      const uint32_t x = r.bits(1);
      out.push_back({19, x});
      out.push_back({r.symbol(pre), 0});
      covered += x + 4;
    } else if (sym < 17) {
      out.push_back({sym, 0});
      covered += 1;
    } else {
      ADD_FAILURE() << "bad pretree symbol";
      break;
    }
  }
  // Also catches a last run that reaches past the end of the tree, since the loop stops on any
  // count at or above the target.
  EXPECT_EQ(covered, count);
  return out;
}

TEST(LzxTreeLengths, RunsAndDifferences) {
  using D = std::vector<std::pair<uint32_t, uint32_t>>;
  struct Case {
    const char* name;
    std::vector<uint8_t> cur, prev;
    // A difference is (prev - cur) modulo 17: going from 0 to 7 gives 10, and from 1 to 16 gives
    // 2. The runs listed here stop one entry short of the equal values: 249 zeros are 4 * 51 + 44
    // + 1, and five sevens are a run of four and a single.
    D expected;
  } cases[] = {
      {"all-zero length tree", std::vector<uint8_t>(249, 0), std::vector<uint8_t>(249, 0),
       {{18, 31}, {18, 31}, {18, 31}, {18, 31}, {18, 24}, {0, 0}}},
      {"run of five", {7, 7, 7, 7, 7}, {0, 0, 0, 0, 0}, {{19, 0}, {10, 0}, {10, 0}}},
      {"same as before",
       {3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 0, 0, 0, 0},
       {3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 0, 0, 0, 0},
       {{19, 1}, {0, 0}, {0, 0}, {17, 15}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {"differences wrap at 17", {1, 16, 0, 4}, {16, 1, 9, 4}, {{15, 0}, {2, 0}, {9, 0}, {0, 0}}},
  };
  for (Case& k : cases) {
    Encoder enc;
    // writeTreeLengths also replaces the previous lengths with the current ones, the base for the
    // next block's differences, so it gets a copy it may change.
    std::vector<uint8_t> prev = k.prev;
    lzx::writeTreeLengths(*enc.e, k.cur.data(), prev.data(), static_cast<uint32_t>(k.cur.size()));
    EXPECT_EQ(prev, k.cur) << k.name;
    const auto bytes = enc.written();
    BitReader r(bytes);
    EXPECT_EQ(readTree(r, static_cast<uint32_t>(k.cur.size())), k.expected) << k.name;
  }
}

TEST(LzxBlockType, AlignedOnlyWithManyMatchesAndSkewedLowBits) {
  struct Case {
    uint32_t matches;
    bool skewed;
    uint32_t firstOffset;  // offsets below 16 do not count toward the choice
    uint32_t expected;
  } cases[] = {
      {99, true, 16, lzx::blockVerbatim},   {100, true, 16, lzx::blockAligned},
      {100, false, 16, lzx::blockVerbatim}, {200, true, 3, lzx::blockVerbatim},
  };
  for (const Case& k : cases) {
    Encoder enc;
    for (uint32_t j = 0; j < k.matches; ++j) {
      // Skewed offsets are all multiples of 8, so one low-bits value takes every count: with 100
      // matches, 100 / 5 = 20 is below the maximum of 100. Consecutive offsets spread to at most
      // 13 per value, and 20 is not below 13.
      uint32_t off = k.skewed ? k.firstOffset + 8 * (j % 50) : 16 + j;
      // Offsets 3 to 15 leave all the counts at zero, and 0 < 0 fails, so even 200 matches stay
      // verbatim.
      if (k.firstOffset < 16) off = 3 + j % 13;
      enc.appendMatch(3, off);
    }
    EXPECT_EQ(lzx::chooseBlockType(*enc.e, k.matches), k.expected) << k.matches;
  }
}

TEST(LzxSplitPoint, Bounds) {
  // Items change character at 8000: a split lands near it, on a multiple
  // of 64 and at least 4096 items in.
  auto fill = [](Encoder& enc, uint32_t items, uint32_t change) {
    // The two halves share no main symbol. Across the change, 12 letters seen 64 times weigh 49
    // each and 64 byte values seen 16 times weigh 25 each, so literals alone give a distance of
    // 588 + 1600 = 2188, above both 1400 and 1700.
    for (uint32_t i = 0; i < items; ++i) {
      if (i < change) {
        if (i % 4 == 0) enc.appendMatch(3 + i % 5, 3 + i % 40);
        else enc.appendLiteral(static_cast<uint8_t>('a' + i % 16));
      } else {
        enc.appendLiteral(static_cast<uint8_t>(0xC0 + i % 64));
      }
    }
  };
  {
    Encoder enc;
    fill(enc, 16000, 8000);
    const lzx::SplitPoint sp = lzx::findSplitPoint(*enc.e, enc.e->itemCount, enc.e->matchCount);
    ASSERT_TRUE(sp.found);
    EXPECT_EQ(sp.items % 64, 0u);
    EXPECT_GE(sp.items, 4096u);
    EXPECT_NEAR(static_cast<double>(sp.items), 8000.0, 1024.0);
    // Matches sit at items 0, 4, 8 and so on up to the change, hence the rounding up.
    EXPECT_EQ(sp.matches, (std::min(sp.items, 8000u) + 3) / 4);
    EXPECT_EQ(enc.e->splitsInFrame, 1);
  }
  {
    Encoder enc;  // too few items to search
    fill(enc, 6143, 3000);
    const lzx::SplitPoint sp = lzx::findSplitPoint(*enc.e, enc.e->itemCount, enc.e->matchCount);
    EXPECT_FALSE(sp.found);
    EXPECT_EQ(sp.items, 6143u);
    EXPECT_EQ(sp.matches, enc.e->matchCount);
  }
  {
    Encoder enc;  // four splits taken in this frame already
    fill(enc, 16000, 8000);
    // The stream is the one that split above, so only the counter can stop the search.
    enc.e->splitsInFrame = 4;
    EXPECT_FALSE(lzx::findSplitPoint(*enc.e, enc.e->itemCount, enc.e->matchCount).found);
  }
  {
    Encoder enc;  // uniform items: no split
    fill(enc, 16000, 16000);
    EXPECT_FALSE(lzx::findSplitPoint(*enc.e, enc.e->itemCount, enc.e->matchCount).found);
  }
}

// The split search read straight from its rule: coarse windows of 1024
// items compared by the squared bit lengths of their symbol counts, then
// the widest change among the 64-item steps near a candidate, each window
// counted afresh.
struct PlainSplit {
  std::vector<uint32_t> symbols;  // main symbol of every item
  uint32_t symbolCount;

  // Both windows must lie inside the stream. In find() the furthest one starts at `at` + 3072 and
  // ends at `at` + 4096, which the loop condition keeps below the item count.
  uint32_t distance(uint32_t a, uint32_t b) const {
    std::vector<uint32_t> ca(symbolCount), cb(symbolCount);
    for (uint32_t i = 0; i < 1024; ++i) ++ca[symbols[a + i]], ++cb[symbols[b + i]];
    auto bits = [](uint32_t c) {
      // Counts the bits of c: 5 gives 3 and so a weight of 9, and 0 gives 0.
      int32_t n = 0;
      while (c >> n) ++n;
      return n * n;
    };
    uint32_t d = 0;
    for (uint32_t s = 0; s < symbolCount; ++s) d += static_cast<uint32_t>(std::abs(bits(ca[s]) - bits(cb[s])));
    return d;
  }
  // The split's item count, or 0 for none.
  uint32_t find() const {
    const uint32_t items = static_cast<uint32_t>(symbols.size());
    if (items < 6144) return 0;
    for (uint32_t at = 2048; at + 4096 < items; at += 1024) {
      if (distance(at, at + 1024) <= 1400 || distance(at - 1024, at + 2048) <= 1400 ||
          distance(at - 2048, at + 3072) <= 1400) {
        continue;
      }
      uint32_t bestQ = 0, best = 0;
      for (uint32_t q = at + 512; q < at + 2560; q += 64) {
        const uint32_t d = distance(q - 1024, q);
        // The strict comparison keeps the first q on a tie, as widestChange does; a bestQ of 0
        // means none has been tried yet.
        if (bestQ == 0 || d > best) best = d, bestQ = q;
      }
      if (best >= 1700 && bestQ >= 4096) return bestQ;
    }
    return 0;
  }
};

TEST(LzxSplitPoint, SameAsCountingEveryWindowAfresh) {
  // Streams whose character drifts or jumps at varied places, for two
  // windows (30 and 50 position slots).
  struct Case {
    uint32_t window, items, seed, segment;  // segment: items between shifts of character
  } cases[] = {{1u << 15, 20000, 1, 3000}, {1u << 15, 65000, 2, 1700}, {1u << 21, 65000, 3, 5000},
               {1u << 21, 40000, 4, 900},  {1u << 21, 65528, 5, 12000}, {1u << 15, 30000, 6, 2500}};
  uint32_t splits = 0;
  for (const Case& c : cases) {
    Encoder enc(c.window);
    PlainSplit plain;
    plain.symbolCount = lzx::mainSymbolCount(*enc.e);
    uint32_t rng = c.seed * 2654435761u;
    // Unsigned wraparound makes the stream the same on every run. The low 8 bits are dropped
    // because they repeat with short periods in such a generator.
    auto next = [&rng] { return rng = rng * 1103515245u + 12345u, rng >> 8; };
    uint32_t matchesBefore = 0;
    for (uint32_t i = 0; i < c.items; ++i) {
      // Each segment favours its own literals, lengths and offset range.
      const uint32_t seg = i / c.segment + c.seed;
      if (next() % 8 < 1 + seg % 3) {  // at most 3 in 8: within the match buffer
        const uint32_t len = 2 + (seg * 7 + next() % (3 + seg % 9)) % 256;
        // (seg * 5) % 15 is 0, 5 or 10, so a segment draws from 16, 512 or 16384 offsets, starting
        // at 3 so that none is a repeat.
        const uint32_t off = 3 + next() % (1u << (4 + (seg * 5) % 15)) % (c.window - 3);
        enc.appendMatch(len, off);
        // Repeats the rule of mainSymbolOf, but takes the slot from the encoder's own
        // positionSlot, so a wrong slot would not show up in this test.
        plain.symbols.push_back(256 + 8 * lzx::positionSlot(*enc.e, off) + std::min(len - 2, 7u));
      } else {
        const uint8_t b = static_cast<uint8_t>((seg * 37 + next() % (8 + seg % 64)) & 0xFF);
        enc.appendLiteral(b);
        plain.symbols.push_back(b);
      }
    }
    const uint32_t want = plain.find();
    // Main symbols from 256 up are matches, so this counts the matches ahead of the expected
    // split.
    for (uint32_t i = 0; i < want; ++i) matchesBefore += plain.symbols[i] >= 256;
    const lzx::SplitPoint sp = lzx::findSplitPoint(*enc.e, enc.e->itemCount, enc.e->matchCount);
    splits += sp.found;
    EXPECT_EQ(sp.found, want != 0) << c.seed;
    EXPECT_EQ(sp.items, want ? want : c.items) << c.seed;
    EXPECT_EQ(sp.matches, want ? matchesBefore : enc.e->matchCount) << c.seed;
  }
  EXPECT_GE(splits, 3u);  // the cases do reach the fine search
}

}  // namespace
