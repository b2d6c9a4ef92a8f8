// Huffman trees: code lengths (limited to 16 bits) and canonical codes from
// symbol frequencies, and the transmission of a tree's lengths as
// pretree-coded differences to the lengths the previous block sent.
#include <cstring>

#include "lzx/lzx_encoder.h"

namespace lzx {

namespace {

// The smaller child is picked without a branch (which child wins is as
// good as random): a lone last child is compared with itself.
inline void siftDown(int16_t* h, const uint16_t* freq, uint32_t size, uint32_t i, int16_t v) {
  const uint32_t fv = freq[v];
  uint32_t j = 2 * i;
  while (j <= size) {
    const int16_t left = h[j];
    const int16_t right = h[j + (j < size)];
    const uint32_t fl = freq[left], fr = freq[right];
    const bool takeRight = fl > fr;
    const int16_t child = takeRight ? right : left;
    if ((takeRight ? fr : fl) >= fv) break;
    j += takeRight;
    h[i] = child;
    i = j;
    j = 2 * i;
  }
  h[i] = v;
}

}  // namespace

void buildHuffmanCode(HuffmanWork& w, uint32_t n, uint16_t* freq, uint8_t* lengths, uint16_t* codes) {
  int16_t* h = w.heap;
  uint32_t k;
  for (;;) {
    std::memset(lengths, 0, n);
    k = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (freq[i]) h[++k] = static_cast<int16_t>(i);
    }
    if (k == 0) return;
    if (k > 1) break;
    // A single used symbol still needs a two-leaf tree: each gets one bit.
    freq[h[1] == 0 ? 1 : 0] = 1;
  }

  uint32_t size = k;
  for (uint32_t i = k / 2; i >= 1; --i) siftDown(h, freq, size, i, h[i]);

  uint32_t next = n, leafCount = 0;
  int16_t last = 0;
  while (size > 1) {
    const int16_t m1 = h[1];
    if (static_cast<uint32_t>(m1) < n) w.leaves[leafCount++] = m1;
    h[1] = h[size];
    --size;
    siftDown(h, freq, size, 1, h[1]);
    const int16_t m2 = h[1];
    if (static_cast<uint32_t>(m2) < n) w.leaves[leafCount++] = m2;
    const int16_t t = static_cast<int16_t>(next++);
    freq[t] = static_cast<uint16_t>(freq[m1] + freq[m2]);
    w.child[t][0] = m1;
    w.child[t][1] = m2;
    h[1] = t;
    siftDown(h, freq, size, 1, t);
    last = t;
  }

  // Depths, capped at 16; inner nodes are numbered after their children.
  int16_t* count = w.countAtDepth;
  std::memset(count, 0, sizeof w.countAtDepth);
  w.depth[last] = 0;
  for (int32_t t = last; t >= static_cast<int32_t>(n); --t) {
    const uint8_t d = w.depth[t] < 16 ? static_cast<uint8_t>(w.depth[t] + 1) : 16;
    for (int c = 0; c < 2; ++c) {
      const int16_t ch = w.child[t][c];
      if (static_cast<uint32_t>(ch) < n) {
        ++count[d];
      } else {
        w.depth[ch] = d;
      }
    }
  }

  // Pull the code back under 16 bits: each step trades one 16-bit leaf and
  // moves a shallower leaf one level down.
  uint32_t excess = 0;
  for (uint32_t d = 1; d <= 16; ++d) excess += static_cast<uint32_t>(count[d]) << (16 - d);
  excess &= 0xFFFF;
  while (excess--) {
    --count[16];
    for (uint32_t d = 15; d >= 1; --d) {
      if (count[d] > 0) {
        --count[d];
        count[d + 1] += 2;
        break;
      }
    }
  }

  // The leaf list runs from least to most frequent: rarest get the longest codes.
  uint32_t idx = 0;
  for (uint32_t d = 16; d >= 1; --d) {
    for (int16_t c = 0; c < count[d]; ++c) lengths[w.leaves[idx++]] = static_cast<uint8_t>(d);
  }

  if (!codes) return;
  uint32_t nextCode[17];
  nextCode[1] = 0;
  for (uint32_t d = 2; d <= 16; ++d) {
    nextCode[d] = (nextCode[d - 1] + static_cast<uint32_t>(count[d - 1])) * 2;
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (lengths[i]) codes[i] = static_cast<uint16_t>(nextCode[lengths[i]]++);
  }
}

namespace {

// One pass over the lengths: counts the pretree symbols (write = false) or
// writes them with their extra bits (write = true).
void walkTreeLengths(LzxEncoder& e, const uint8_t* cur, const uint8_t* prev, uint32_t count,
                     bool write) {
  HuffmanWork& w = e.work;
  auto emit = [&](uint32_t sym, uint32_t extraBits, uint32_t extra) {
    if (write) {
      writeBits(e, w.pretreeLength[sym], w.pretreeCode[sym]);
      if (extraBits) writeBits(e, extraBits, extra);
    } else {
      ++w.pretreeFreq[sym];
    }
  };
  uint32_t i = 0;
  while (i < count) {
    const uint8_t v = cur[i];
    uint32_t r = 0;
    while (i + 1 + r < count && cur[i + 1 + r] == v) ++r;
    const uint32_t diff = (prev[i] + 17u - v) % 17u;
    if (r < 4) {
      emit(diff, 0, 0);
      i += 1;
    } else if (v == 0) {
      const uint32_t run = r < 51 ? r : 51;
      if (run <= 19) {
        emit(17, 4, run - 4);
      } else {
        emit(18, 5, run - 20);
      }
      i += run;
    } else {
      const uint32_t run = r < 5 ? r : 5;
      emit(19, 1, run - 4);
      emit(diff, 0, 0);
      i += run;
    }
  }
}

}  // namespace

void writeTreeLengths(LzxEncoder& e, const uint8_t* cur, uint8_t* prev, uint32_t count) {
  HuffmanWork& w = e.work;
  std::memset(w.pretreeFreq, 0, sizeof w.pretreeFreq);
  walkTreeLengths(e, cur, prev, count, false);
  buildHuffmanCode(w, kPretreeSize, w.pretreeFreq, w.pretreeLength, w.pretreeCode);
  for (uint32_t s = 0; s < kPretreeSize; ++s) writeBits(e, 4, w.pretreeLength[s]);
  walkTreeLengths(e, cur, prev, count, true);
  std::memcpy(prev, cur, count);
}

}  // namespace lzx
