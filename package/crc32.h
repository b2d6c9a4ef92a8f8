// CRC-32 of IEEE 802.3 (the one zlib computes): protects the extractor image
// and the configuration block of every package.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t crc32(const void* buffer, size_t length);

// Continues a CRC over further bytes: crc32Update(crc32(a), b) == crc32(a + b).
uint32_t crc32Update(uint32_t crc, const void* buffer, size_t length);
