// The data-block checksum of the Microsoft Cabinet format: an XOR of
// little-endian 32-bit words, with the 1 to 3 leftover bytes packed high
// byte first.
#pragma once

#include <cstdint>

uint32_t cabinetChecksum(const uint8_t* bytes, uint32_t length, uint32_t seed);

// The checksum stored in a data block: over the block's header from its
// fifth byte to the end of its reserve area, seeded with the checksum of
// the compressed bytes.
uint32_t dataBlockChecksum(const uint8_t* header, uint32_t headerSize, const uint8_t* data, uint32_t length);
