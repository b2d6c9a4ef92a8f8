// Decoding tables for the canonical Huffman codes of LZX and deflate. A
// code's lengths (0 to 16 bits, 0 = symbol unused) become a direct lookup
// table over the first fastBits bits of a code, and a list of symbols in code
// order for the rare longer codes. LZX reads codes from the most significant
// bit of its 16-bit words, deflate from the least significant bit of each
// byte; the table is built for one of the two.
#pragma once

#include <cstdint>

// A fast-table entry: (symbol << 6) | code length, or huffmanNoEntry when
// the code is longer than fastBits or not assigned at all. Six bits for the
// length let a 64-bit shift by the entry itself consume the code, as the
// processor takes only the low six bits of a shift count.
const uint16_t huffmanNoEntry = 0xFFFF;
inline uint16_t huffmanEntry(unsigned symbol, unsigned length) { return static_cast<uint16_t>(symbol << 6 | length); }
inline unsigned huffmanSymbol(uint16_t entry) { return entry >> 6; }
inline unsigned huffmanLength(uint16_t entry) { return entry & 63; }

struct HuffmanTable {
  uint16_t* fast;     // 1 << fastBits entries
  uint16_t* symbols;  // symbols ordered by code (length, then symbol)
  uint16_t count[17];  // number of codes of each length
  // For the codes longer than fastBits, as 16-bit numbers with the code's
  // first bit highest: those of length len lie below limit[len], and the
  // symbol of code c (len bits) is symbols[c + delta[len]].
  uint32_t limit[17];
  int32_t delta[17];
  uint8_t fastBits;
  bool lsbFirst;       // deflate bit order
};

void huffmanInit(HuffmanTable* table, uint16_t* fast, unsigned fastBits, uint16_t* symbols,
                 bool lsbFirst);

// Builds the table from symbolCount lengths (each at most 16). Fails on an
// over-subscribed set of lengths. An incomplete code is accepted: its
// unassigned codes decode as errors, so a code that is never used (all
// lengths 0) may be sent.
bool huffmanBuild(HuffmanTable* table, const uint8_t* lengths, unsigned symbolCount);

// Decodes a code longer than fastBits. code16: the next 16 bits of the input
// with the code's first bit as the most significant. Gives an entry as in
// the fast table, or huffmanNoEntry for an unassigned code.
inline uint16_t huffmanDecodeLong(const HuffmanTable* table, uint32_t code16) {
  for (unsigned len = table->fastBits + 1u; len <= 16; ++len) {
    if (code16 < table->limit[len]) {
      uint32_t code = code16 >> (16 - len);
      return huffmanEntry(table->symbols[code + table->delta[len]], len);
    }
  }
  return huffmanNoEntry;
}

// The 16 bits of v in reverse order (deflate codes are sent first bit lowest).
inline uint32_t reverse16(uint32_t v) {
  v = ((v >> 1) & 0x5555) | ((v & 0x5555) << 1);
  v = ((v >> 2) & 0x3333) | ((v & 0x3333) << 2);
  v = ((v >> 4) & 0x0F0F) | ((v & 0x0F0F) << 4);
  return ((v >> 8) & 0x00FF) | ((v & 0x00FF) << 8);
}
