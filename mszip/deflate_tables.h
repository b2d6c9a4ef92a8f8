// The encoder's view of the deflate format (RFC 1951): its code counts and
// limits, the format's fixed tables (common/deflate_format.h), and lookups
// from a match length or distance to its code.
#pragma once

#include <cstdint>

#include "common/deflate_format.h"

constexpr uint32_t literalLengthCodes = 286;  // 0-255 literals, 256 end of block, 257-285 lengths
constexpr uint32_t fixedLiteralLengthCodes = 288;
constexpr uint32_t distanceCodes = 30;
constexpr uint32_t fixedDistanceCodes = 32;
constexpr uint32_t codeLengthCodes = 19;
constexpr uint32_t endOfBlock = 256;
constexpr uint32_t firstLengthSymbol = 257;
constexpr uint32_t maxCodeBits = 15;
constexpr uint32_t maxCodeLengthBits = 7;

constexpr uint32_t minMatchLength = 3;
constexpr uint32_t maxMatchLength = 258;

struct CodeLookup {
  uint8_t lengthCode[256];         // by length - 3: index into lengthBase
  uint8_t nearDistanceCode[256];   // by distance - 1, for distances up to 256
  uint8_t farDistanceCode[256];    // by (distance - 1) >> 7, for distances above 256
};

constexpr CodeLookup makeCodeLookup() {
  CodeLookup t{};
  for (uint32_t code = 0; code < 29; ++code) {
    uint32_t first = lengthBase[code] - minMatchLength;
    uint32_t count = 1u << lengthExtraBits[code];
    for (uint32_t i = 0; i < count && first + i < 256; ++i) t.lengthCode[first + i] = static_cast<uint8_t>(code);
  }
  t.lengthCode[255] = 28;  // length 258 has its own code
  for (uint32_t code = 0; code < 30; ++code) {
    uint32_t first = distanceBase[code] - 1u;
    uint32_t count = 1u << distanceExtraBits[code];
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t d = first + i;
      if (d < 256) {
        t.nearDistanceCode[d] = static_cast<uint8_t>(code);
      } else {
        t.farDistanceCode[d >> 7] = static_cast<uint8_t>(code);
      }
    }
  }
  return t;
}

inline constexpr CodeLookup codeLookup = makeCodeLookup();

inline uint32_t lengthCodeOf(uint32_t length) { return codeLookup.lengthCode[length - minMatchLength]; }

inline uint32_t distanceCodeOf(uint32_t distance) {
  uint32_t d = distance - 1u;
  return d < 256 ? codeLookup.nearDistanceCode[d] : codeLookup.farDistanceCode[d >> 7];
}
