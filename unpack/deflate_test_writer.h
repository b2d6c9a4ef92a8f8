// A small deflate bit writer for the inflater's tests and fuzz target:
// stored blocks and blocks under the fixed codes, laid out bit by bit as
// RFC 1951 has them. Not a compressor: it writes exactly what it is given.
#pragma once

#include <cstdint>
#include <vector>

namespace deflatetest {

// Deflate bits: each byte filled from its least significant bit; Huffman
// codes go most significant bit first.
class DeflateWriter {
 public:
  void bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bit((value >> i) & 1);
  }
  void code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) bit((code >> i) & 1);
  }
  void alignByte() {
    while (used_) bit(0);
  }
  void byte(uint8_t b) { out.push_back(b); }
  // A literal or the end-of-block code (256) under the fixed codes.
  void fixedSymbol(unsigned s) {
    if (s < 144) code(0x30 + s, 8);
    else if (s < 256) code(0x190 + s - 144, 9);
    else if (s < 280) code(s - 256, 7);
    else code(0xC0 + s - 280, 8);
  }
  // A match of length 3..258 at distance 1..32768 under the fixed codes.
  void fixedMatch(unsigned length, unsigned distance) {
    static const unsigned lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27,
                                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    unsigned lc = 28;
    while (lengthBase[lc] > length) --lc;
    if (length == 258) lc = 28;
    fixedSymbol(257 + lc);
    unsigned lextra = lc < 8 || lc == 28 ? 0 : (lc - 4) / 4;
    bits(length - lengthBase[lc], lextra);
    unsigned dc = 0;
    uint32_t base = 1;
    for (;; ++dc) {
      unsigned extra = dc < 4 ? 0 : (dc - 2) / 2;
      if (distance < base + (1u << extra)) {
        code(dc, 5);
        bits(distance - base, extra);
        return;
      }
      base += 1u << extra;
    }
  }
  void stored(const std::vector<uint8_t>& data, bool final) {
    bits(final, 1);
    bits(0, 2);
    alignByte();
    bits(static_cast<uint32_t>(data.size()), 16);
    bits(static_cast<uint32_t>(data.size()) ^ 0xFFFF, 16);
    out.insert(out.end(), data.begin(), data.end());
  }
  std::vector<uint8_t> finish() {
    alignByte();
    return out;
  }
  std::vector<uint8_t> out;

 private:
  void bit(uint32_t b) {
    if (used_ == 0) out.push_back(0);
    out.back() |= static_cast<uint8_t>(b << used_);
    used_ = (used_ + 1) & 7;
  }
  int used_ = 0;
};

}  // namespace deflatetest
