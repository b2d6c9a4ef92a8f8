// The package layout: extractor image, its CRC-32, the scrambled
// configuration block, then the cabinet.
#pragma once

#include <cstdint>

#include "package/package_job.h"

constexpr uint32_t extractorImageSize = 43008;
// The builder's "BIN" 110 resource: the scrambled image and its seed.
constexpr uint32_t extractorResourceSize = extractorImageSize + 4;
constexpr uint32_t packageConfigOffset = extractorImageSize + 4;
// Length, seed, total size, four NULs, two flags and the CRC.
constexpr uint32_t packageConfigFixedSize = 22;
// With the four strings at their widest (127, 255, 259 and 259 characters).
constexpr uint32_t packageConfigMaxSize = 922;

// Lays out the configuration block for `job` at `out` (room for
// packageConfigMaxSize bytes): the strings are taken up to their first NUL
// and never past their field's width - 1. Scrambles it with `seed`, appends
// the CRC and returns its size, 22 + L. A seed whose block would end in the
// first bytes of a cabinet signature is raised by 256 (same scrambling).
uint32_t buildPackageConfig(const PackageJob& job, uint32_t totalSize, uint32_t seed, uint8_t* out);
