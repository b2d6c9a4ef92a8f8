// Block encoding: where the next block ends, its statistics and type,
// its trees, and the items written as codes; also the size estimate that
// decides stored blocks and is reported to the cabinet writer.
#include <cstdlib>
#include <cstring>

#include "lzx/lzx_encoder.h"

namespace lzx {

namespace {

inline uint32_t mainSymbolOf(const LzxEncoder& e, uint32_t item, uint32_t& match) {
  const uint8_t b = e.itemBytes[item];
  if (!isMatch(e, item)) return b;
  const uint32_t h = b < 7 ? b : 7;
  return 256 + 8 * positionSlot(e, e.offsets[match++]) + h;
}

inline uint32_t bitLength(uint32_t x) { return x ? 32 - static_cast<uint32_t>(__builtin_clz(x)) : 0; }

}  // namespace

void clearStatistics(LzxEncoder& e) {
  std::memset(e.mainFreq, 0, sizeof e.mainFreq);
  std::memset(e.lengthFreq, 0, sizeof e.lengthFreq);
}

uint32_t countStatistics(LzxEncoder& e, uint32_t fromItem, uint32_t fromMatch, uint32_t toItem) {
  uint32_t bytes = 0;
  uint32_t j = fromMatch;
  for (uint32_t i = fromItem; i < toItem; ++i) {
    const uint8_t b = e.itemBytes[i];
    if (!isMatch(e, i)) {
      ++e.mainFreq[b];
      ++bytes;
      continue;
    }
    const uint32_t h = b < 7 ? b : 7;
    ++e.mainFreq[256 + 8 * positionSlot(e, e.offsets[j++]) + h];
    if (h == 7) ++e.lengthFreq[b - 7];
    bytes += b + 2u;
  }
  return bytes;
}

uint32_t chooseBlockType(LzxEncoder& e, uint32_t matches) {
  std::memset(e.alignedFreq, 0, sizeof e.alignedFreq);
  for (uint32_t j = 0; j < matches; ++j) {
    if (e.offsets[j] >= 16) ++e.alignedFreq[e.offsets[j] & 7];
  }
  uint32_t sum = 0, max = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    sum += e.alignedFreq[i];
    if (e.alignedFreq[i] > max) max = e.alignedFreq[i];
  }
  return (matches >= 100 && sum / 5 < max) ? blockAligned : blockVerbatim;
}

uint32_t estimateEncodedSize(const LzxEncoder& e) {
  uint32_t bits = 1200;
  for (uint32_t i = 0; i < 256; ++i) bits += e.mainFreq[i] * static_cast<uint32_t>(e.mainLength[i]);
  const uint32_t mainSymbols = mainSymbolCount(e);
  for (uint32_t i = 256; i < mainSymbols; ++i) {
    const uint32_t slot = (i - 256) >> 3;
    bits += e.mainFreq[i] * (e.mainLength[i] + static_cast<uint32_t>(kFooterBits[slot]));
  }
  for (uint32_t i = 0; i < kLengthTreeSize; ++i) {
    bits += e.lengthFreq[i] * static_cast<uint32_t>(e.lengthLength[i]);
  }
  return (bits + 7) / 8;
}

void replayRepeatOffsets(LzxEncoder& e, uint32_t matches) {
  // Three new offsets in a row fix R0, R1 and R2 whatever came before them.
  uint32_t from = 0;
  for (uint32_t j = matches; j >= 3; --j) {
    if (e.offsets[j - 1] >= 3 && e.offsets[j - 2] >= 3 && e.offsets[j - 3] >= 3) {
      from = j - 3;
      break;
    }
  }
  for (uint32_t j = from; j < matches; ++j) applyRepeat(e.outR, e.offsets[j]);
}

void rebuildCodeLengths(LzxEncoder& e) {
  buildHuffmanCode(e.work, mainSymbolCount(e), e.mainFreq, e.mainLength, nullptr);
  buildHuffmanCode(e.work, kLengthTreeSize, e.lengthFreq, e.lengthLength, nullptr);
}

// Prices for symbols the statistics have not seen yet, and a prohibitive
// price for two-byte matches 128 KB or more back.
void applyCostDefaults(LzxEncoder& e) {
  const uint32_t mainSymbols = mainSymbolCount(e);
  for (uint32_t i = 0; i < 256; ++i) {
    if (!e.mainLength[i]) e.mainLength[i] = 11;
  }
  for (uint32_t i = 256; i < mainSymbols; ++i) {
    if (!e.mainLength[i]) e.mainLength[i] = 12;
  }
  for (uint32_t i = 0; i < kLengthTreeSize; ++i) {
    if (!e.lengthLength[i]) e.lengthLength[i] = 8;
  }
  for (uint32_t s = 34; s < e.numSlots; ++s) e.mainLength[256 + 8 * s] = 100;
  updateSpanPrices(e);
}

// The split search compares windows of 1024 items by a coarse histogram:
// the distance of two windows is the sum over the main symbols of
// |a * a - b * b|, a and b the bit lengths of the symbol's counts in each.
namespace {

inline int32_t weightOf(uint32_t count) {
  const int32_t b = static_cast<int32_t>(bitLength(count));
  return b * b;
}

// Two neighbouring windows of items, [q - 1024, q) and [q, q + 1024), their
// main-symbol counts and the distance between them, kept up to date while
// the windows slide along: the distance changes only where a count gains or
// loses a bit, so each item moved costs a count update and rarely more.
struct SlidingWindows {
  uint16_t* count[2];  // before q, from q
  int32_t distance;
};

// Moves the n items from `from` (a multiple of 64) into (enter) or out of
// the window `side`.
void moveItems(LzxEncoder& e, SlidingWindows& w, int side, uint32_t from, uint32_t n, bool enter) {
  uint16_t* const mine = w.count[side];
  const uint16_t* const other = w.count[side ^ 1];
  uint32_t m = e.work.prefix[from / 64];
  for (uint32_t i = from; i < from + n; ++i) {
    const uint32_t s = mainSymbolOf(e, i, m);
    const uint32_t before = mine[s];
    const uint32_t after = enter ? before + 1 : before - 1;
    mine[s] = static_cast<uint16_t>(after);
    if (bitLength(before) != bitLength(after)) {
      const int32_t o = weightOf(other[s]);
      w.distance += std::abs(weightOf(after) - o) - std::abs(weightOf(before) - o);
    }
  }
}

// The q in [first, last) (steps of 64) where the distance of the windows
// [q - 1024, q) and [q, q + 1024) is largest (the first such q on ties),
// and that distance.
void widestChange(LzxEncoder& e, uint32_t first, uint32_t last, uint32_t& bestQ, uint32_t& bestValue) {
  const uint32_t mainSymbols = mainSymbolCount(e);
  SlidingWindows w = {{e.work.histogram, e.work.histogram + mainSymbols}, 0};
  std::memset(e.work.histogram, 0, 2 * mainSymbols * sizeof(uint16_t));
  moveItems(e, w, 0, first - 1024, 1024, true);
  moveItems(e, w, 1, first, 1024, true);
  bestQ = first;
  bestValue = static_cast<uint32_t>(w.distance);
  for (uint32_t q = first + 64; q < last; q += 64) {
    moveItems(e, w, 0, q - 1088, 64, false);
    moveItems(e, w, 0, q - 64, 64, true);
    moveItems(e, w, 1, q - 64, 64, false);
    moveItems(e, w, 1, q + 960, 64, true);
    const uint32_t d = static_cast<uint32_t>(w.distance);
    if (d > bestValue) {
      bestValue = d;
      bestQ = q;
    }
  }
}

// The squared bit lengths of the main-symbol counts of items
// [1024 * block, 1024 * block + 1024), made once per split search.
const uint8_t* blockWeights(LzxEncoder& e, uint32_t block) {
  HuffmanWork& w = e.work;
  uint8_t* const row = w.blockWeight[block & 7];
  if (w.heldBlock[block & 7] == block) return row;
  const uint32_t mainSymbols = mainSymbolCount(e);
  uint16_t* const count = w.histogram;
  std::memset(count, 0, mainSymbols * sizeof(uint16_t));
  uint32_t m = w.prefix[block * 16];
  for (uint32_t i = block * 1024; i < block * 1024 + 1024; ++i) ++count[mainSymbolOf(e, i, m)];
  for (uint32_t s = 0; s < mainSymbols; ++s) row[s] = static_cast<uint8_t>(weightOf(count[s]));
  w.heldBlock[block & 7] = block;
  return row;
}

// The distance of the windows that start on 1024-item blocks a and b
// (never a multiple of 8 blocks apart, so both rows stay held).
uint32_t blockDistance(LzxEncoder& e, uint32_t a, uint32_t b) {
  const uint8_t* const wa = blockWeights(e, a);
  const uint8_t* const wb = blockWeights(e, b);
  const uint32_t mainSymbols = mainSymbolCount(e);
  uint32_t distance = 0;
  for (uint32_t s = 0; s < mainSymbols; ++s) {
    distance += static_cast<uint32_t>(wa[s] > wb[s] ? wa[s] - wb[s] : wb[s] - wa[s]);
  }
  return distance;
}

}  // namespace

// A block ends where the symbol statistics change markedly, so each block
// gets trees that fit its part of the data.
SplitPoint findSplitPoint(LzxEncoder& e, uint32_t items, uint32_t matches) {
  if (items < 6144 || e.splitsInFrame >= 4) return {items, matches, false};
  uint32_t* prefix = e.work.prefix;
  prefix[0] = 0;
  for (uint32_t k = 1; k <= items / 64; ++k) {
    uint32_t c = 0;
    const uint8_t* flags = e.matchFlags + (k - 1) * 8;
    for (int b = 0; b < 8; ++b) c += e.bitCount[flags[b]];
    prefix[k] = prefix[k - 1] + c;
  }
  std::memset(e.work.heldBlock, 0xFF, sizeof e.work.heldBlock);
  for (uint32_t at = 2048; at + 4096 < items; at += 1024) {
    const uint32_t b = at / 1024;
    if (blockDistance(e, b, b + 1) <= 1400) continue;
    if (blockDistance(e, b - 1, b + 2) <= 1400) continue;
    if (blockDistance(e, b - 2, b + 3) <= 1400) continue;
    uint32_t bestQ, bestValue;
    widestChange(e, at + 512, at + 2560, bestQ, bestValue);
    if (bestValue >= 1700 && bestQ >= 4096) {
      ++e.splitsInFrame;
      return {bestQ, prefix[bestQ / 64], true};
    }
  }
  return {items, matches, false};
}

namespace {

void writeItems(LzxEncoder& e, uint32_t n, bool aligned) {
  uint32_t j = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t b = e.itemBytes[i];
    if (!isMatch(e, i)) {
      writeBits(e, e.mainLength[b], e.mainCode[b]);
      countFrameBytes(e, 1);
      continue;
    }
    const uint32_t off = e.offsets[j++];
    const uint32_t slot = positionSlot(e, off);
    const uint32_t f = kFooterBits[slot];
    const uint32_t h = b < 7 ? b : 7;
    const uint32_t sym = 256 + 8 * slot + h;
    writeBits(e, e.mainLength[sym], e.mainCode[sym]);
    if (h == 7) writeBits(e, e.lengthLength[b - 7], e.lengthCode[b - 7]);
    if (aligned && f >= 3) {
      if (f > 3) writeBits(e, f - 3, (off >> 3) & ((1u << (f - 3)) - 1));
      writeBits(e, e.alignedLength[off & 7], e.alignedCode[off & 7]);
    } else if (f > 0) {
      writeBits(e, f, off & ((1u << f) - 1));
    }
    countFrameBytes(e, b + 2u);
  }
}

void removeItems(LzxEncoder& e, uint32_t n, uint32_t m) {
  if (n == e.itemCount) {
    std::memset(e.matchFlags, 0, (e.itemCount + 7) / 8);
    e.itemCount = e.matchCount = 0;
    return;
  }
  const uint32_t flagBytes = kMaxItems / 8;
  std::memmove(e.matchFlags, e.matchFlags + n / 8, flagBytes - n / 8);
  std::memset(e.matchFlags + (flagBytes - n / 8), 0, n / 8);
  std::memmove(e.itemBytes, e.itemBytes + n, e.itemCount - n);
  std::memmove(e.offsets, e.offsets + m, (e.matchCount - m) * 4);
  e.itemCount -= n;
  e.matchCount -= m;
}

}  // namespace

void emitBlock(LzxEncoder& e) {
  settleDeferredFrame(e);
  const SplitPoint split = findSplitPoint(e, e.itemCount, e.matchCount);
  const uint32_t n = split.items, m = split.matches;
  clearStatistics(e);
  const uint32_t size = countStatistics(e, 0, 0, n);
  uint32_t type = chooseBlockType(e, m);
  const uint32_t mainSymbols = mainSymbolCount(e);
  buildHuffmanCode(e.work, mainSymbols, e.mainFreq, e.mainLength, e.mainCode);
  buildHuffmanCode(e.work, kLengthTreeSize, e.lengthFreq, e.lengthLength, e.lengthCode);
  buildHuffmanCode(e.work, kAlignedTreeSize, e.alignedFreq, e.alignedLength, e.alignedCode);
  if (estimateEncodedSize(e) >= size && e.outputBlockStart >= e.oldestPos) type = blockUncompressed;

  writeBlockHeader(e, type, size);
  if (type == blockUncompressed) {
    writeUncompressedBody(e, size, m);
  } else {
    if (type == blockAligned) {
      for (uint32_t i = 0; i < kAlignedTreeSize; ++i) writeBits(e, 3, e.alignedLength[i]);
    }
    writeTreeLengths(e, e.mainLength, e.prevMainLength, 256);
    writeTreeLengths(e, e.mainLength + 256, e.prevMainLength + 256, mainSymbols - 256);
    writeTreeLengths(e, e.lengthLength, e.prevLengthLength, kLengthTreeSize);
    writeItems(e, n, type == blockAligned);
    replayRepeatOffsets(e, m);
  }
  e.outputBlockStart += size;
  removeItems(e, n, m);
  applyCostDefaults(e);
}

}  // namespace lzx
