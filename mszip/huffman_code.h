// Length-limited Huffman codes for the deflate alphabets. Code lengths come
// from package-merge, which gives the cheapest prefix code whose longest
// code fits the limit; codes are then assigned canonically as deflate
// requires and stored bit-reversed, ready for a writer that fills bytes from
// their low end.
#pragma once

#include <cstdint>

constexpr uint32_t huffmanMaxSymbols = 288;

// Working space of one code construction, kept in the encoder handle so
// nothing is allocated per block.
struct HuffmanScratch {
  uint32_t sortedSymbols[huffmanMaxSymbols];
  uint32_t weights[2][2 * huffmanMaxSymbols];
  uint8_t isLeaf[15][2 * huffmanMaxSymbols];
};

// Fills lengths[0..symbolCount) from the frequencies; no length exceeds
// maxBits. At least two symbols always get a code, using unused symbols if
// needed, so every code is complete (some decoders refuse incomplete ones).
void buildCodeLengths(const uint32_t* frequencies, uint32_t symbolCount, uint32_t maxBits, uint8_t* lengths,
                      HuffmanScratch& scratch);

// Canonical codes for the given lengths, bit-reversed; symbols of length 0
// get code 0.
void assignCanonicalCodes(const uint8_t* lengths, uint32_t symbolCount, uint16_t* codes);
