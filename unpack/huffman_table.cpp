// Canonical Huffman decoding tables (see huffman_table.h).
#include "unpack/huffman_table.h"

void huffmanInit(HuffmanTable* table, uint16_t* fast, unsigned fastBits, uint16_t* symbols,
                 bool lsbFirst) {
  table->fast = fast;
  table->symbols = symbols;
  table->fastBits = static_cast<uint8_t>(fastBits);
  table->lsbFirst = lsbFirst;
  for (unsigned i = 0; i <= 16; ++i) {
    table->count[i] = 0;
    table->limit[i] = 0;
    table->delta[i] = 0;
  }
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
  // Canonical order: the codes of one length are consecutive numbers, and
  // the first code of the next length follows the last one, doubled.
  uint16_t offset[17];
  uint32_t first = 0;
  unsigned index = 0;
  for (unsigned len = 1; len <= 16; ++len) {
    offset[len] = static_cast<uint16_t>(index);
    table->delta[len] = static_cast<int32_t>(index) - static_cast<int32_t>(first);
    table->limit[len] = (first + count[len]) << (16 - len);
    index += count[len];
    first = (first + count[len]) << 1;
  }
  for (unsigned s = 0; s < symbolCount; ++s)
    if (lengths[s]) table->symbols[offset[lengths[s]]++] = static_cast<uint16_t>(s);

  // The codes of up to fastBits bits fill the fast entries that start with
  // them, which in code order are the first ones; every other entry is
  // a longer code or none.
  const unsigned fastBits = table->fastBits;
  const uint32_t fastSize = 1u << fastBits;
  const uint32_t covered = table->limit[fastBits] >> (16 - fastBits);
  uint16_t* fast = table->fast;
  uint32_t code = 0;
  index = 0;
  for (unsigned len = 1; len <= fastBits; ++len) {
    const uint32_t span = 1u << (fastBits - len);
    for (unsigned n = 0; n < count[len]; ++n, ++code, ++index) {
      uint16_t entry = huffmanEntry(table->symbols[index], len);
      if (table->lsbFirst) {
        for (uint32_t i = reverse16(code) >> (16 - len); i < fastSize; i += 1u << len) fast[i] = entry;
      } else {
        for (uint32_t i = code * span; i < (code + 1) * span; ++i) fast[i] = entry;
      }
    }
    code <<= 1;
  }
  for (uint32_t c = covered; c < fastSize; ++c)
    fast[table->lsbFirst ? reverse16(c) >> (16 - fastBits) : c] = huffmanNoEntry;
  return true;
}
