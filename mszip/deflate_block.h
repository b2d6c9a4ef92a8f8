// One deflate block at a time: the tally of literals and matches the match
// finder produces, the test for ending a block early, and the writing of the
// block as stored, fixed-code or dynamic-code data, whichever the computed
// sizes say is smallest.
#pragma once

#include <cstdint>

#include "mszip/bit_writer.h"
#include "mszip/deflate_tables.h"
#include "mszip/huffman_code.h"

constexpr uint32_t tallyCapacity = 32768;
constexpr uint32_t tallyDistanceCapacity = 16384;  // a 32 KB block holds at most 10,922 matches
constexpr uint32_t tallyEntryLimit = 32767;
constexpr uint32_t tallyCheckInterval = 4096;

struct DeflateCodes {
  uint16_t literalCodes[fixedLiteralLengthCodes];
  uint8_t literalLengths[fixedLiteralLengthCodes];
  uint16_t distanceCodes[fixedDistanceCodes];
  uint8_t distanceLengths[fixedDistanceCodes];
};

struct DeflateBlockState {
  // Tally buffers, taken at create: literal byte or length - 3 per entry, a
  // distance per match, one bit per entry set for a match.
  uint8_t* literalOrLength;
  uint16_t* distances;
  uint8_t* matchFlags;
  uint32_t entries;
  uint32_t matches;

  uint32_t literalFrequencies[literalLengthCodes];
  uint32_t distanceFrequencies[distanceCodes];
  uint32_t codeLengthFrequencies[codeLengthCodes];

  DeflateCodes fixed;
  DeflateCodes dynamic;
  uint16_t codeLengthCodesBits[codeLengthCodes];
  uint8_t codeLengthLengths[codeLengthCodes];

  // The run-length coded code lengths of the dynamic header.
  uint8_t runSymbols[literalLengthCodes + distanceCodes];
  uint8_t runExtra[literalLengthCodes + distanceCodes];
  uint32_t runCount;
  uint32_t literalCodesSent;
  uint32_t distanceCodesSent;
  uint32_t codeLengthCodesSent;

  HuffmanScratch scratch;
};

// Builds the fixed codes and clears the tally; once per handle.
void initDeflateBlockState(DeflateBlockState& state);

inline void tallyLiteral(DeflateBlockState& state, uint8_t byte) {
  state.literalOrLength[state.entries] = byte;
  state.matchFlags[state.entries >> 3] &= static_cast<uint8_t>(~(1u << (state.entries & 7)));
  ++state.entries;
  ++state.literalFrequencies[byte];
}

inline void tallyMatch(DeflateBlockState& state, uint32_t length, uint32_t distance) {
  state.literalOrLength[state.entries] = static_cast<uint8_t>(length - minMatchLength);
  state.matchFlags[state.entries >> 3] |= static_cast<uint8_t>(1u << (state.entries & 7));
  state.distances[state.matches] = static_cast<uint16_t>(distance);
  ++state.entries;
  ++state.matches;
  ++state.literalFrequencies[firstLengthSymbol + lengthCodeOf(length)];
  ++state.distanceFrequencies[distanceCodeOf(distance)];
}

// Whether the block should end after the latest entry, `consumed` being the
// input bytes the block covers: when the tally is full, or, at every 4,096
// entries, when the data is mostly literals yet already compresses to less
// than half (a change in the data's statistics is then worth new codes).
bool deflateBlockShouldEnd(const DeflateBlockState& state, uint32_t consumed);

// Writes the tallied block, whose input is raw[0..rawLength), and resets
// the tally for the next block.
void writeDeflateBlock(DeflateBlockState& state, BitWriter& writer, const uint8_t* raw, uint32_t rawLength,
                       bool last);
