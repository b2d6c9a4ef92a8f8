// The package written through plain byte callbacks, for programs that do not
// carry the extractor as a Win32 resource (tolvex-cli on every platform).
// The layout is the one writePackage produces: extractor image, its CRC-32,
// the configuration block, then the cabinet byte for byte.
#pragma once

#include <cstdint>

#include "package/package_job.h"

// Fills up to `count` bytes; returns how many (0 at the end) or -1.
using PackageReadFn = long (*)(void* context, void* buffer, uint32_t count);
// Writes all `count` bytes; non-zero on success.
using PackageWriteFn = int (*)(void* context, const void* data, uint32_t count);

// Writes the package of `job` to `write`: the image of `extractorResource`
// (the "BIN" 110 form: 43,008 scrambled bytes and their seed) unscrambled
// with its CRC-32, the configuration block scrambled under `seed`, then
// every byte `readCabinet` gives. `buffer` holds at least 43,012 bytes.
// Returns the package's size, 0 on failure.
uint64_t assemblePackage(const uint8_t* extractorResource, const PackageJob& job, uint32_t totalSize,
                         uint32_t seed, PackageReadFn readCabinet, void* cabinetContext,
                         PackageWriteFn write, void* writeContext, uint8_t* buffer);

// The same with an extractor image of its own (`imageLength` bytes, plain):
// a stub rebuilt with the package's resources (package_resources.h). The
// image may lie in `buffer` itself, which is used once it is written.
uint64_t assemblePackageWithImage(const uint8_t* image, uint32_t imageLength, const PackageJob& job,
                                  uint32_t totalSize, uint32_t seed, PackageReadFn readCabinet, void* cabinetContext,
                                  PackageWriteFn write, void* writeContext, uint8_t* buffer);
