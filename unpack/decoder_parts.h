// What both decoders share: a bit buffer as wide as a register, the copies
// of matches, and what the build for size (the extractor) leaves out of them.
#pragma once

#include <cstdint>

// The bit buffer: 64 bits where the registers have them.
#if UINTPTR_MAX > 0xFFFFFFFFu
typedef uint64_t BitWord;
#else
typedef uint32_t BitWord;
#endif
const unsigned wordBits = sizeof(BitWord) * 8;
const bool wideBuffer = wordBits == 64;

// Built for size (the extractor): the plain forms of the copies and the
// refills, which decode the same bytes.
#if defined(__OPTIMIZE_SIZE__)
const bool smallCode = true;
#else
const bool smallCode = false;
#endif

// What copyOver may write past a match's end and read past its source's.
const uint32_t copyExcess = 32;

// Copies a match of length bytes from distance bytes back (to - from), the
// source before the target. Where the distance allows, two or more moves of
// 2, 4 or 8 bytes cover the match exactly, the last one overlapping the one
// before.
inline void copyExact(uint8_t* to, const uint8_t* from, uint32_t length, uint32_t distance) {
  if (smallCode) {
    uint32_t i = 0;
    if (distance >= 8) {
      for (; i + 8 <= length; i += 8) __builtin_memcpy(to + i, from + i, 8);
    }
    for (; i < length; ++i) to[i] = from[i];
  } else if (distance >= 8 && length >= 8) {
    uint32_t i = 0;
    for (; i + 8 < length; i += 8) __builtin_memcpy(to + i, from + i, 8);
    uint64_t last;
    __builtin_memcpy(&last, from + length - 8, 8);
    __builtin_memcpy(to + length - 8, &last, 8);
  } else if (length >= 4 && distance >= 4 && length <= 8) {
    uint32_t a, b;
    __builtin_memcpy(&a, from, 4);
    __builtin_memcpy(to, &a, 4);
    __builtin_memcpy(&b, from + length - 4, 4);
    __builtin_memcpy(to + length - 4, &b, 4);
  } else if (length >= 2 && length < 4 && distance >= 2) {
    uint16_t a, b;
    __builtin_memcpy(&a, from, 2);
    __builtin_memcpy(to, &a, 2);
    __builtin_memcpy(&b, from + length - 2, 2);
    __builtin_memcpy(to + length - 2, &b, 2);
  } else {
    for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
  }
}

// Copies length bytes in moves of 16, at least 32 (copyExcess) and up to
// 15 bytes too many: the source lies 16 bytes or more before the target, or in another
// buffer, and both have room for the excess.
inline void copyOver(uint8_t* to, const uint8_t* from, uint32_t length) {
  __builtin_memcpy(to, from, 16);
  __builtin_memcpy(to + 16, from + 16, 16);
  for (uint32_t i = 32; i < length; i += 16) __builtin_memcpy(to + i, from + i, 16);
}

