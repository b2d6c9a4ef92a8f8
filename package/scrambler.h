// ByteScrambler: a keyed XOR stream that hides stored text from plain view
// (history files, the package's configuration block, the builder's stored
// resources). Scrambling twice with the same seed gives back the bytes.
#pragma once

#include <cstdint>

// The one pair of constants shared by the builder, the extractor and the
// resource packer. A full-period linear congruential step modulo 2^32.
constexpr uint32_t scramblerMultiplier = 1103515245u;
constexpr uint32_t scramblerAddend = 12345u;

void scramble(void* buffer, uint32_t length, uint32_t seed);
