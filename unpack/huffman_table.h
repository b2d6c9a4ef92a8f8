// Decoding tables for the canonical Huffman codes of LZX and deflate. A
// code's lengths (0 to 16 bits, 0 = symbol unused) become a direct lookup
// table over the first fastBits bits of a code, and a list of symbols in code
// order for the rare longer codes. LZX reads codes from the most significant
// bit of its 16-bit words, deflate from the least significant bit of each
// byte; the table is built for one of the two.
#pragma once

#include <cstdint>

// A fast-table entry: (symbol << 4) | (code length - 1), or huffmanNoEntry
// when the code is longer than fastBits or not assigned at all.
const uint16_t huffmanNoEntry = 0xFFFF;

struct HuffmanTable {
  uint16_t* fast;     // 1 << fastBits entries
  uint16_t* symbols;  // symbols ordered by code (length, then symbol)
  uint16_t count[17];  // number of codes of each length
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
uint16_t huffmanDecodeLong(const HuffmanTable* table, uint32_t code16);
