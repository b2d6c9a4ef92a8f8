// Canonical Huffman decoding tables (see huffman_table.h).
#include "unpack/huffman_table.h"

namespace {

uint32_t reverseBits(uint32_t value, unsigned bits) {
  uint32_t r = 0;
  for (unsigned i = 0; i < bits; ++i) {
    r = (r << 1) | (value & 1);
    value >>= 1;
  }
  return r;
}

}  // namespace

void huffmanInit(HuffmanTable* table, uint16_t* fast, unsigned fastBits, uint16_t* symbols,
                 bool lsbFirst) {
  table->fast = fast;
  table->symbols = symbols;
  table->fastBits = static_cast<uint8_t>(fastBits);
  table->lsbFirst = lsbFirst;
  for (unsigned i = 0; i <= 16; ++i) table->count[i] = 0;
  for (uint32_t i = 0; i < (1u << fastBits); ++i) fast[i] = huffmanNoEntry;
}

bool huffmanBuild(HuffmanTable* table, const uint8_t* lengths, unsigned symbolCount) {
  uint16_t* count = table->count;
  for (unsigned i = 0; i <= 16; ++i) count[i] = 0;
  for (unsigned s = 0; s < symbolCount; ++s) {
    if (lengths[s] > 16) return false;
    ++count[lengths[s]];
  }
  count[0] = 0;
  // Codes still free at each length; below zero means over-subscribed.
  int32_t left = 1;
  for (unsigned len = 1; len <= 16; ++len) {
    left = (left << 1) - count[len];
    if (left < 0) return false;
  }
  uint16_t offset[17];
  offset[1] = 0;
  for (unsigned len = 1; len < 16; ++len) offset[len + 1] = static_cast<uint16_t>(offset[len] + count[len]);
  for (unsigned s = 0; s < symbolCount; ++s)
    if (lengths[s]) table->symbols[offset[lengths[s]]++] = static_cast<uint16_t>(s);

  const unsigned fastBits = table->fastBits;
  const uint32_t fastSize = 1u << fastBits;
  uint16_t* fast = table->fast;
  for (uint32_t i = 0; i < fastSize; ++i) fast[i] = huffmanNoEntry;
  // Walk the codes in canonical order; each code of up to fastBits bits
  // fills every fast entry that starts with it.
  uint32_t code = 0;
  unsigned index = 0;
  for (unsigned len = 1; len <= fastBits; ++len) {
    for (unsigned n = 0; n < count[len]; ++n, ++code, ++index) {
      uint16_t entry = static_cast<uint16_t>((table->symbols[index] << 4) | (len - 1));
      if (table->lsbFirst) {
        for (uint32_t i = reverseBits(code, len); i < fastSize; i += 1u << len) fast[i] = entry;
      } else {
        uint32_t first = code << (fastBits - len);
        for (uint32_t i = 0; i < (1u << (fastBits - len)); ++i) fast[first + i] = entry;
      }
    }
    code <<= 1;
  }
  return true;
}

uint16_t huffmanDecodeLong(const HuffmanTable* table, uint32_t code16) {
  // Canonical order: the codes of one length are consecutive numbers, and
  // the first code of the next length follows the last one, doubled.
  int32_t code = 0, first = 0, index = 0;
  for (unsigned len = 1; len <= 16; ++len) {
    code |= (code16 >> (16 - len)) & 1;
    int32_t n = table->count[len];
    if (code - first < n)
      return static_cast<uint16_t>((table->symbols[index + code - first] << 4) | (len - 1));
    index += n;
    first = (first + n) << 1;
    code <<= 1;
  }
  return huffmanNoEntry;
}
