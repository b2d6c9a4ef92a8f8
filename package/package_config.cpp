/*
 * Lays out the block from the ninth byte on, then fills in the length and seed in front once the
 * end is known. The strings have no length prefixes, so a reader must walk them in this order by
 * their NULs. Scrambling comes before the CRC, which therefore covers the stored bytes.
 */
#include "package/package_config.h"

#include <cstring>

#include "common/little_endian.h"
#include "package/crc32.h"
#include "package/scrambler.h"

namespace {

// Appends a fixed-width field as a NUL-terminated string.
uint32_t putField(uint8_t* out, const char* field, size_t width) {
  // A 128-byte field without a NUL gives 127 characters plus the added NUL.
  size_t length = 0;
  while (length + 1 < width && field[length] != '\0') ++length;
  std::memcpy(out, field, length);
  out[length] = 0;
  return static_cast<uint32_t>(length + 1);
}

}  // namespace

uint32_t buildPackageConfig(const PackageJob& job, uint32_t totalSize, uint32_t seed, uint8_t* out) {
  uint32_t at = 8;
  putLe32(out + at, totalSize);
  at += 4;
  at += putField(out + at, job.caption, sizeof job.caption);
  at += putField(out + at, job.infoText, sizeof job.infoText);
  at += putField(out + at, job.extractPath, sizeof job.extractPath);
  at += putField(out + at, job.command, sizeof job.command);
  out[at++] = job.encrypt != 0 ? 1 : 0;
  out[at++] = job.removeAfterRun != 0 ? 1 : 0;
  // Four empty strings give 4 + 4 + 2 = 10 here, and a block of 22 bytes.
  uint32_t scrambledLength = at - 8;
  putLe32(out, scrambledLength);
  putLe32(out + 4, seed);
  scramble(out + 8, scrambledLength, seed);
  putLe32(out + at, crc32(out, at));
  return at + 4;
}
