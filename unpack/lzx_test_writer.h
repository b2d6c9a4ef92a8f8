// A small LZX stream writer for the decoder's tests: it lays out headers,
// trees and items bit by bit as the format has them, with code lengths the
// test chooses, so that the decoder meets streams that did not come from our
// own encoder. Not an encoder: it writes exactly the items it is given.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace lzxtest {

// 16-bit little-endian words filled from the most significant bit.
class BitWriter {
 public:
  void bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      word_ = static_cast<uint16_t>((word_ << 1) | ((value >> i) & 1));
      if (++used_ == 16) flushWord();
    }
  }
  // Completes the current word (frame end).
  void alignFrame() {
    if (used_) bits(0, 16 - used_);
  }
  // The padding before an uncompressed block's R0..R2: 1 to 16 bits.
  void alignUncompressed() { bits(0, used_ ? 16 - used_ : 16); }
  void byte(uint8_t b) { out_.push_back(b); }  // only at a word boundary
  int pendingBits() const { return used_; }      // bits in the unfinished word
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Hands over the bytes written so far (one frame) and starts afresh.
  std::vector<uint8_t> take() {
    std::vector<uint8_t> r;
    r.swap(out_);
    return r;
  }

 private:
  void flushWord() {
    out_.push_back(static_cast<uint8_t>(word_));
    out_.push_back(static_cast<uint8_t>(word_ >> 8));
    word_ = 0;
    used_ = 0;
  }
  std::vector<uint8_t> out_;
  uint16_t word_ = 0;
  int used_ = 0;
};

// Canonical codes for a set of lengths (0 = unused).
inline std::vector<uint32_t> canonicalCodes(const std::vector<uint8_t>& lengths) {
  std::vector<uint32_t> codes(lengths.size(), 0);
  uint32_t code = 0;
  for (int len = 1; len <= 16; ++len) {
    for (size_t s = 0; s < lengths.size(); ++s)
      if (lengths[s] == len) codes[s] = code++;
    code <<= 1;
  }
  return codes;
}

inline unsigned footerBits(unsigned slot) {
  unsigned b = slot < 4 ? 0 : (slot - 2) / 2;
  return b > 17 ? 17 : b;
}

inline uint32_t slotBase(unsigned slot) {
  uint32_t base = 0;
  for (unsigned s = 0; s < slot; ++s) base += 1u << footerBits(s);
  return base;
}

inline unsigned slotOf(uint32_t formattedOffset) {
  unsigned s = 0;
  while (slotBase(s + 1) <= formattedOffset) ++s;
  return s;
}

struct Item {
  int literal;            // -1 for a match
  uint32_t length;        // match length 2..257
  uint32_t formattedOffset;  // 0..2 repeat R0..R2, else distance + 2
};

inline Item lit(uint8_t b) { return Item{b, 0, 0}; }
inline Item match(uint32_t length, uint32_t formattedOffset) { return Item{-1, length, formattedOffset}; }

// Writes lengths[first..last) as pretree-coded differences to prev, using
// runs (pretree symbols 17, 18, 19) when useRuns is set; updates prev.
inline void writeLengths(BitWriter& w, const std::vector<uint8_t>& cur, std::vector<uint8_t>& prev,
                         size_t first, size_t last, bool useRuns) {
  struct Step {
    int symbol;
    int extraBits;
    uint32_t extra;
    int second;  // the difference symbol after symbol 19, else -1
  };
  std::vector<Step> steps;
  for (size_t i = first; i < last;) {
    size_t r = 1;
    while (i + r < last && cur[i + r] == cur[i]) ++r;
    int diff = (prev[i] + 17 - cur[i]) % 17;
    if (useRuns && cur[i] == 0 && r >= 20) {
      size_t n = r > 51 ? 51 : r;
      steps.push_back({18, 5, static_cast<uint32_t>(n - 20), -1});
      i += n;
    } else if (useRuns && cur[i] == 0 && r >= 4) {
      size_t n = r > 19 ? 19 : r;
      steps.push_back({17, 4, static_cast<uint32_t>(n - 4), -1});
      i += n;
    } else if (useRuns && r >= 4) {
      size_t n = r > 5 ? 5 : r;
      steps.push_back({19, 1, static_cast<uint32_t>(n - 4), diff});
      i += n;
    } else {
      steps.push_back({diff, 0, 0, -1});
      i += 1;
    }
  }
  // A complete pretree: symbols 0-11 in 4 bits, 12-19 in 5.
  std::vector<uint8_t> pre(20);
  for (int s = 0; s < 20; ++s) pre[s] = s < 12 ? 4 : 5;
  std::vector<uint32_t> codes = canonicalCodes(pre);
  for (int s = 0; s < 20; ++s) w.bits(pre[s], 4);
  for (const Step& st : steps) {
    w.bits(codes[st.symbol], pre[st.symbol]);
    if (st.extraBits) w.bits(st.extra, st.extraBits);
    if (st.second >= 0) w.bits(codes[st.second], pre[st.second]);
  }
  for (size_t i = first; i < last; ++i) prev[i] = cur[i];
}

// Trees of one verbatim or aligned block.
struct Trees {
  std::vector<uint8_t> main;     // 256 + 8 * slots
  std::vector<uint8_t> length;   // 249
  std::vector<uint8_t> aligned;  // 8
};

// Lengths that can code every symbol: literals in 9 bits (the top 16 in 16
// bits, to reach the long-code path; 0x40-0x5F alternately in 8 and 10, so
// that a later tree of equal lengths there differs from it unevenly),
// matches in 10, lengths in 8 (the last in 12), aligned symbols in 3.
inline Trees defaultTrees(unsigned slots) {
  Trees t;
  t.main.assign(256 + 8 * slots, 10);
  for (int s = 0; s < 256; ++s) t.main[s] = s >= 0xF0 ? 16 : (s >= 0x40 && s < 0x60 ? 8 + 2 * (s & 1) : 9);
  t.length.assign(249, 8);
  t.length[248] = 12;
  t.aligned.assign(8, 3);
  return t;
}

// One frame: the bytes of one cabinet data block and what they decode to.
struct Frame {
  std::vector<uint8_t> bytes;
  uint32_t size;
};

// A folder being written: trees as last sent, and the frames so far. Frames
// are cut after every 32,768 bytes of output, as the format wants.
struct Folder {
  BitWriter w;
  std::vector<uint8_t> prevMain, prevLength;
  std::vector<Frame> frames;
  uint32_t fill = 0;  // output bytes of the current frame
  bool padInNextFrame = true;  // where an odd block's pad goes when it ends a frame

  explicit Folder(unsigned slots) : prevMain(256 + 8 * slots, 0), prevLength(249, 0) {}

  void header(uint32_t translationSize) {
    if (translationSize) {
      w.bits(1, 1);
      w.bits(translationSize >> 16, 16);
      w.bits(translationSize & 0xFFFF, 16);
    } else {
      w.bits(0, 1);
    }
  }
  void blockHeader(int type, uint32_t size) {
    w.bits(static_cast<uint32_t>(type), 3);
    w.bits(size >> 16, 8);
    w.bits((size >> 8) & 0xFF, 8);
    w.bits(size & 0xFF, 8);
  }
  // Header and trees of a verbatim (type 1) or aligned (type 2) block.
  void treeBlock(int type, uint32_t size, const Trees& t, bool useRuns = false) {
    blockHeader(type, size);
    if (type == 2)
      for (int i = 0; i < 8; ++i) w.bits(t.aligned[i], 3);
    writeLengths(w, t.main, prevMain, 0, 256, useRuns);
    writeLengths(w, t.main, prevMain, 256, t.main.size(), useRuns);
    writeLengths(w, t.length, prevLength, 0, 249, useRuns);
  }
  // Items of a verbatim or aligned block coded with t.
  void items(int type, const Trees& t, const std::vector<Item>& list) {
    std::vector<uint32_t> mainCodes = canonicalCodes(t.main), lengthCodes = canonicalCodes(t.length),
                          alignedCodes = canonicalCodes(t.aligned);
    for (const Item& it : list) {
      if (it.literal >= 0) {
        w.bits(mainCodes[it.literal], t.main[it.literal]);
        produced(1);
        continue;
      }
      unsigned slot = slotOf(it.formattedOffset);
      uint32_t header = it.length - 2 > 7 ? 7 : it.length - 2;
      unsigned sym = 256 + 8 * slot + header;
      w.bits(mainCodes[sym], t.main[sym]);
      if (header == 7) w.bits(lengthCodes[it.length - 9], t.length[it.length - 9]);
      unsigned f = footerBits(slot);
      uint32_t footer = it.formattedOffset - slotBase(slot);
      if (type == 2 && f >= 3) {
        if (f > 3) w.bits(footer >> 3, f - 3);
        w.bits(alignedCodes[footer & 7], t.aligned[footer & 7]);
      } else if (f) {
        w.bits(footer, f);
      }
      produced(it.length);
    }
  }
  // Uncompressed block: header, padding, R0..R2, bytes, pad byte when odd.
  void uncompressed(const std::vector<uint8_t>& bytes, uint32_t r0, uint32_t r1, uint32_t r2) {
    blockHeader(3, static_cast<uint32_t>(bytes.size()));
    w.alignUncompressed();
    w.u32(r0);
    w.u32(r1);
    w.u32(r2);
    const bool odd = bytes.size() & 1;
    for (size_t i = 0; i < bytes.size(); ++i) {
      w.byte(bytes[i]);
      if (odd && i + 1 == bytes.size() && !padInNextFrame) w.byte(0);
      produced(1);
    }
    if (odd && padInNextFrame) w.byte(0);
  }
  // Ends the folder: the last frame, when anything is pending.
  void finish() {
    w.alignFrame();
    std::vector<uint8_t> rest = w.take();
    if (fill || !rest.empty()) frames.push_back(Frame{rest, fill});
    fill = 0;
  }

 private:
  void produced(uint32_t n) {
    fill += n;
    if (fill == 32768) {
      w.alignFrame();
      frames.push_back(Frame{w.take(), 32768});
      fill = 0;
    }
  }
};

// What the items decode to: the reference model of the repeat offsets.
struct Model {
  std::vector<uint8_t> out;
  uint32_t r0 = 1, r1 = 1, r2 = 1;
  void apply(const std::vector<Item>& list) {
    for (const Item& it : list) {
      if (it.literal >= 0) {
        out.push_back(static_cast<uint8_t>(it.literal));
        continue;
      }
      uint32_t off = it.formattedOffset;
      if (off == 1) std::swap(r0, r1);
      else if (off == 2) std::swap(r0, r2);
      else if (off >= 3) { r2 = r1; r1 = r0; r0 = off - 2; }
      for (uint32_t i = 0; i < it.length; ++i) out.push_back(out[out.size() - r0]);
    }
  }
};

}  // namespace lzxtest
