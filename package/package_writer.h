// writePackage: the last step of a build. Windows only (it reads the
// extractor from the program's own resources).
#pragma once

#include <cstdint>

#include "package/package_job.h"

// Writes the package at `packagePath`: the extractor image from resource
// "BIN" 110 with its CRC-32, the configuration block of `job`, and the
// cabinet at `cabinetPath`. `buffer` holds at least 43,012 bytes. Returns
// the package's size, 0 on failure. The temporary cabinet is deleted
// whenever both files could be opened; after a failure that happens once
// the package was created, the incomplete package is deleted too, so no
// half-written program is left behind.
uint32_t writePackage(const PackageJob& job, const char* cabinetPath, const char* packagePath,
                      uint32_t totalSize, uint8_t* buffer);
