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

// Whether the block's last bytes begin a cabinet signature ("M", "MS" or
// "MSC"): cabextract's search for the cabinet then reads them as the start
// of "MSCF" and steps over the real one right after, so it finds no cabinet.
bool endsInSignaturePrefix(const uint8_t* end) {
  return end[-1] == 'M' || (end[-2] == 'M' && end[-1] == 'S') || (end[-3] == 'M' && end[-2] == 'S' && end[-1] == 'C');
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
  uint32_t scrambledLength = at - 8;
  putLe32(out, scrambledLength);
  putLe32(out + 4, seed);
  scramble(out + 8, scrambledLength, seed);
  // The scrambled bytes depend only on the seed's low byte, so raising the
  // seed by 256 changes just the stored seed and the CRC: the same job and
  // seed still always give the same block.
  for (;;) {
    putLe32(out + at, crc32(out, at));
    if (!endsInSignaturePrefix(out + at + 4)) return at + 4;
    seed += 0x100;
    putLe32(out + 4, seed);
  }
}
