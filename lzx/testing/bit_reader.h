// Reads an LZX bit stream the way a decoder does: 16-bit little-endian
// words, bits taken from the most significant end. Also decodes pretree
// symbols from a table of code lengths, building canonical codes on its own.
#pragma once

#include <cstdint>
#include <vector>

namespace lzxtest {

class BitReader {
 public:
  explicit BitReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint32_t bits(uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v = v << 1 | bit();
    return v;
  }
  // Skips to the next 16-bit word boundary.
  void align() {
    if (inWord_) {
      inWord_ = false;
      ++word_;
      used_ = 0;
    }
  }
  // Byte offset of the next unread word (after align()).
  size_t bytePosition() const { return 2 * word_; }

  // Decodes one symbol of a canonical code given by `lengths`.
  uint32_t symbol(const std::vector<uint8_t>& lengths) {
    uint32_t code = 0;
    for (uint32_t len = 1; len <= 16; ++len) {
      code = code << 1 | bit();
      uint32_t first = 0, index = 0;
      // Canonical: codes of length `len` start after all shorter ones.
      uint32_t c = 0;
      for (uint32_t l = 1; l <= len; ++l) {
        uint32_t count = 0;
        for (uint8_t x : lengths) count += x == l;
        if (l == len) {
          first = c;
          index = count;
        }
        c = (c + count) << 1;
      }
      if (code >= first && code < first + index) {
        uint32_t k = code - first;
        for (uint32_t s = 0; s < lengths.size(); ++s) {
          if (lengths[s] == len && k-- == 0) return s;
        }
      }
    }
    return 0xFFFFFFFF;
  }

 private:
  uint32_t bit() {
    if (!inWord_) {
      const size_t at = 2 * word_;
      current_ = at + 1 < bytes_.size() ? bytes_[at] | bytes_[at + 1] << 8 : 0;
      inWord_ = true;
      used_ = 0;
    }
    const uint32_t b = (current_ >> (15 - used_)) & 1;
    if (++used_ == 16) {
      inWord_ = false;
      ++word_;
      used_ = 0;
    }
    return b;
  }

  const std::vector<uint8_t>& bytes_;
  size_t word_ = 0;
  uint32_t current_ = 0;
  uint32_t used_ = 0;
  bool inWord_ = false;
};

}  // namespace lzxtest
