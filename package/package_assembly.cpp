// assemblePackage: the package layout through byte callbacks.
#include "package/package_assembly.h"

#include <cstring>

#include "common/little_endian.h"
#include "package/crc32.h"
#include "package/package_config.h"
#include "package/scrambler.h"

uint64_t assemblePackage(const uint8_t* extractorResource, const PackageJob& job, uint32_t totalSize,
                         uint32_t seed, PackageReadFn readCabinet, void* cabinetContext,
                         PackageWriteFn write, void* writeContext, uint8_t* buffer) {
  std::memcpy(buffer, extractorResource, extractorImageSize);
  scramble(buffer, extractorImageSize, getLe32(extractorResource + extractorImageSize));
  return assemblePackageWithImage(buffer, extractorImageSize, job, totalSize, seed, readCabinet, cabinetContext, write,
                                  writeContext, buffer);
}

uint64_t assemblePackageWithImage(const uint8_t* image, uint32_t imageLength, const PackageJob& job,
                                  uint32_t totalSize, uint32_t seed, PackageReadFn readCabinet, void* cabinetContext,
                                  PackageWriteFn write, void* writeContext, uint8_t* buffer) {
  uint8_t crc[4];
  putLe32(crc, crc32(image, imageLength));
  if (!write(writeContext, image, imageLength) || !write(writeContext, crc, 4)) return 0;
  uint64_t size = imageLength + 4;

  uint32_t blockSize = buildPackageConfig(job, totalSize, seed, buffer);
  if (!write(writeContext, buffer, blockSize)) return 0;
  size += blockSize;

  // The cabinet in pieces of the fixed image's size, through the same buffer.
  for (;;) {
    long got = readCabinet(cabinetContext, buffer, extractorImageSize);
    if (got < 0) return 0;
    if (got == 0) return size;
    if (!write(writeContext, buffer, static_cast<uint32_t>(got))) return 0;
    size += static_cast<uint64_t>(got);
  }
}
