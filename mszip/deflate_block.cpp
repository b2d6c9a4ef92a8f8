// Writing one deflate block: code construction, the size comparison of the
// three block types and the bit-level output of each.
#include "mszip/deflate_block.h"

#include <cstring>

namespace {

// Only the counters and frequencies need resetting. Stale flag bits and entry values are harmless
// because tallyLiteral clears and tallyMatch sets the flag of the slot it fills.
void clearTally(DeflateBlockState& state) {
  state.entries = 0;
  state.matches = 0;
  std::memset(state.literalFrequencies, 0, sizeof state.literalFrequencies);
  std::memset(state.distanceFrequencies, 0, sizeof state.distanceFrequencies);
}

bool isMatch(const DeflateBlockState& state, uint32_t entry) {
  return (state.matchFlags[entry >> 3] >> (entry & 7)) & 1u;
}

// Bits of the block's symbols (end of block included) under the given code
// lengths, with the extra bits of lengths and distances.
uint64_t dataBits(const DeflateBlockState& state, const uint8_t* literalLengths, const uint8_t* distanceLengths) {
  uint64_t bits = 0;
  for (uint32_t s = 0; s < literalLengthCodes; ++s) {
    uint64_t count = state.literalFrequencies[s];
    if (count == 0) continue;
    // Symbols from 257 up are length codes, which carry extra bits; literals and end of block have
    // none.
    uint32_t extra = s >= firstLengthSymbol ? lengthExtraBits[s - firstLengthSymbol] : 0;
    bits += count * (literalLengths[s] + extra);
  }
  for (uint32_t d = 0; d < distanceCodes; ++d) {
    bits += static_cast<uint64_t>(state.distanceFrequencies[d]) * (distanceLengths[d] + distanceExtraBits[d]);
  }
  return bits;
}

// Every run symbol covers at least one code length, so runCount cannot pass the 286 + 30 slots of
// the run arrays.
void addRun(DeflateBlockState& state, uint32_t symbol, uint32_t extra) {
  state.runSymbols[state.runCount] = static_cast<uint8_t>(symbol);
  state.runExtra[state.runCount] = static_cast<uint8_t>(extra);
  ++state.runCount;
  ++state.codeLengthFrequencies[symbol];
}

// Run-length codes one alphabet's code lengths: 16 repeats the previous
// length 3-6 times, 17 and 18 give 3-10 and 11-138 zeros. Each alphabet is
// coded on its own, so no run crosses from one into the other.
void runLengthCode(DeflateBlockState& state, const uint8_t* lengths, uint32_t count) {
  uint32_t i = 0;
  while (i < count) {
    uint32_t value = lengths[i];
    uint32_t run = 1;
    while (i + run < count && lengths[i + run] == value) ++run;
    i += run;
    if (value == 0) {
      // For example, 140 zeros become one symbol 18 with extra 127 (138 zeros), and the 2 left
      // over fall through to the plain loop below.
      while (run >= 11) {
        uint32_t n = run < 138 ? run : 138;
        addRun(state, 18, n - 11);
        run -= n;
      }
      if (run >= 3) {
        addRun(state, 17, run - 3);
        run = 0;
      }
    } else {
      // Symbol 16 copies the length before it, so the first of a run has to go out as itself. Nine
      // 8s become a plain 8, a 16 with extra 3 (six more), then two plain 8s.
      addRun(state, value, 0);
      --run;
      while (run >= 3) {
        uint32_t n = run < 6 ? run : 6;
        addRun(state, 16, n - 3);
        run -= n;
      }
    }
    while (run > 0) {
      addRun(state, value, 0);
      --run;
    }
  }
}

// Builds the dynamic codes and header; returns the block's size in bits
// without the 3 block-type bits.
uint64_t buildDynamicCodes(DeflateBlockState& state) {
  DeflateCodes& dyn = state.dynamic;
  buildCodeLengths(state.literalFrequencies, literalLengthCodes, maxCodeBits, dyn.literalLengths, state.scratch);
  buildCodeLengths(state.distanceFrequencies, distanceCodes, maxCodeBits, dyn.distanceLengths, state.scratch);
  assignCanonicalCodes(dyn.literalLengths, literalLengthCodes, dyn.literalCodes);
  assignCanonicalCodes(dyn.distanceLengths, distanceCodes, dyn.distanceCodes);

  // Trailing unused codes are not sent, but the first 257 always are, which keeps end of block in
  // the header and the 5-bit count field from going below zero.
  uint32_t literalsSent = literalLengthCodes;
  while (literalsSent > firstLengthSymbol && dyn.literalLengths[literalsSent - 1] == 0) --literalsSent;
  // At least one distance length is sent, even for a block without matches, because the header
  // stores this count minus 1.
  uint32_t distancesSent = distanceCodes;
  while (distancesSent > 1 && dyn.distanceLengths[distancesSent - 1] == 0) --distancesSent;
  state.literalCodesSent = literalsSent;
  state.distanceCodesSent = distancesSent;

  // addRun appends to the run arrays and counts symbols for both alphabets, so both are reset once
  // here, before the two calls, and the code-length code is built only after them.
  state.runCount = 0;
  std::memset(state.codeLengthFrequencies, 0, sizeof state.codeLengthFrequencies);
  runLengthCode(state, dyn.literalLengths, literalsSent);
  runLengthCode(state, dyn.distanceLengths, distancesSent);
  buildCodeLengths(state.codeLengthFrequencies, codeLengthCodes, maxCodeLengthBits, state.codeLengthLengths,
                   state.scratch);
  assignCanonicalCodes(state.codeLengthLengths, codeLengthCodes, state.codeLengthCodesBits);

  // Trimming follows the order in which the header sends these lengths, not symbol order, and
  // stops at 4 because the 4-bit field holds the count minus 4.
  uint32_t codeLengthsSent = codeLengthCodes;
  while (codeLengthsSent > 4 && state.codeLengthLengths[codeLengthOrder[codeLengthsSent - 1]] == 0) {
    --codeLengthsSent;
  }
  state.codeLengthCodesSent = codeLengthsSent;

  // These sums must mirror writeDynamicHeader field by field: the three counts, 3 bits per
  // code-length length, then each run symbol with its 2, 3 or 7 extra bits.
  uint64_t bits = 5 + 5 + 4 + 3 * codeLengthsSent;
  for (uint32_t r = 0; r < state.runCount; ++r) {
    uint32_t symbol = state.runSymbols[r];
    bits += state.codeLengthLengths[symbol];
    if (symbol == 16) bits += 2;
    if (symbol == 17) bits += 3;
    if (symbol == 18) bits += 7;
  }
  return bits + dataBits(state, dyn.literalLengths, dyn.distanceLengths);
}

void writeDynamicHeader(const DeflateBlockState& state, BitWriter& writer) {
  writer.putBits(state.literalCodesSent - firstLengthSymbol, 5);
  writer.putBits(state.distanceCodesSent - 1, 5);
  writer.putBits(state.codeLengthCodesSent - 4, 4);
  for (uint32_t i = 0; i < state.codeLengthCodesSent; ++i) {
    writer.putBits(state.codeLengthLengths[codeLengthOrder[i]], 3);
  }
  for (uint32_t r = 0; r < state.runCount; ++r) {
    uint32_t symbol = state.runSymbols[r];
    writer.putBits(state.codeLengthCodesBits[symbol], state.codeLengthLengths[symbol]);
    if (symbol == 16) writer.putBits(state.runExtra[r], 2);
    if (symbol == 17) writer.putBits(state.runExtra[r], 3);
    if (symbol == 18) writer.putBits(state.runExtra[r], 7);
  }
}

void writeSymbols(const DeflateBlockState& state, const DeflateCodes& codes, BitWriter& writer) {
  // Distances are stored per match rather than per entry, so they have their own index, which
  // moves only when a match is written.
  uint32_t match = 0;
  for (uint32_t entry = 0; entry < state.entries; ++entry) {
    uint32_t value = state.literalOrLength[entry];
    if (!isMatch(state, entry)) {
      writer.putBits(codes.literalCodes[value], codes.literalLengths[value]);
      continue;
    }
    uint32_t length = value + minMatchLength;
    uint32_t lengthCode = lengthCodeOf(length);
    uint32_t symbol = firstLengthSymbol + lengthCode;
    writer.putBits(codes.literalCodes[symbol], codes.literalLengths[symbol]);
    // A match of length 14 is stored as 11 and uses symbol 266, whose base is 13, so its one extra
    // bit is 1.
    if (lengthExtraBits[lengthCode] != 0) {
      writer.putBits(length - lengthBase[lengthCode], lengthExtraBits[lengthCode]);
    }
    uint32_t distance = state.distances[match++];
    uint32_t distanceCode = distanceCodeOf(distance);
    writer.putBits(codes.distanceCodes[distanceCode], codes.distanceLengths[distanceCode]);
    if (distanceExtraBits[distanceCode] != 0) {
      writer.putBits(distance - distanceBase[distanceCode], distanceExtraBits[distanceCode]);
    }
  }
  writer.putBits(codes.literalCodes[endOfBlock], codes.literalLengths[endOfBlock]);
}

}  // namespace

void initDeflateBlockState(DeflateBlockState& state) {
  DeflateCodes& fixed = state.fixed;
  // All 288 lengths take part, although symbols 286 and 287 never occur in data, because canonical
  // codes depend on how many symbols share each length.
  for (uint32_t s = 0; s < fixedLiteralLengthCodes; ++s) {
    fixed.literalLengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  }
  for (uint32_t d = 0; d < fixedDistanceCodes; ++d) fixed.distanceLengths[d] = 5;
  assignCanonicalCodes(fixed.literalLengths, fixedLiteralLengthCodes, fixed.literalCodes);
  assignCanonicalCodes(fixed.distanceLengths, fixedDistanceCodes, fixed.distanceCodes);
  clearTally(state);
}

bool deflateBlockShouldEnd(const DeflateBlockState& state, uint32_t consumed) {
  if (state.entries >= tallyEntryLimit) return true;
  if (state.entries % tallyCheckInterval != 0) return false;
  // A rough guess: 8 bits per entry plus 5 and the extra bits per distance. With 4,096 entries,
  // 1,000 of them matches with 4 extra distance bits, that is 41,768 bits or 5,221 bytes, so the
  // block ends once it covers 10,444 input bytes.
  uint64_t estimateBits = static_cast<uint64_t>(state.entries) * 8;
  for (uint32_t d = 0; d < distanceCodes; ++d) {
    estimateBits += static_cast<uint64_t>(state.distanceFrequencies[d]) * (5 + distanceExtraBits[d]);
  }
  return state.matches < state.entries / 2 && estimateBits / 8 < consumed / 2;
}

void writeDeflateBlock(DeflateBlockState& state, BitWriter& writer, const uint8_t* raw, uint32_t rawLength,
                       bool last) {
  // The tally functions never count end of block, so it is added once here, before either size is
  // computed and before the dynamic code is built, which needs a code for it.
  ++state.literalFrequencies[endOfBlock];
  uint64_t dynamicBits = buildDynamicCodes(state);
  uint64_t fixedBits = dataBits(state, state.fixed.literalLengths, state.fixed.distanceLengths);
  // Adding 10 covers the 3 block-type bits and rounds up to whole bytes: 100 bits give 110 / 8 =
  // 13.
  uint64_t dynamicBytes = (dynamicBits + 10) / 8;
  uint64_t fixedBytes = (fixedBits + 10) / 8;
  uint64_t best = fixedBytes <= dynamicBytes ? fixedBytes : dynamicBytes;

  uint32_t finalBit = last ? 1u : 0u;
  // The 4 bytes are the length and its complement. The length field has 16 bits, so rawLength must
  // not exceed 65,535. Ties go to stored.
  if (static_cast<uint64_t>(rawLength) + 4 <= best) {
    writer.putBits(finalBit, 3);  // block type 00
    // The length must start on a byte boundary. The two 16-bit fields then leave the accumulator
    // empty, as putRawBytes needs, since it writes past the accumulator straight to the output.
    writer.alignToByte();
    writer.putBits(rawLength, 16);
    writer.putBits(~rawLength & 0xFFFFu, 16);
    writer.putRawBytes(raw, rawLength);
  } else if (fixedBytes <= dynamicBytes) {
    // The final flag is the lowest bit and the type sits above it. This branch and the next leave
    // the writer mid-byte, so a following block continues in the same byte and the stream's end
    // still needs alignToByte.
    writer.putBits(finalBit | (1u << 1), 3);
    writeSymbols(state, state.fixed, writer);
  } else {
    writer.putBits(finalBit | (2u << 1), 3);
    writeDynamicHeader(state, writer);
    writeSymbols(state, state.dynamic, writer);
  }
  clearTally(state);
}
