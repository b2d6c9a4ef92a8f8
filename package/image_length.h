// Where a package's extractor image ends, and so where its CRC-32, the
// configuration block and the cabinet begin. One rule for the writers and
// every reader: the image runs to the end of the last section its PE
// headers list, and never less than 43,008 bytes. The wizard's packages and
// every package without resources of its own hold the stub padded with
// zeros to 43,008 bytes, whose sections end well before that; a package
// with its own icon, version or execution level carries a rebuilt resource
// section and may be longer, its image then ending with that section's
// last file-aligned byte.
#pragma once

#include <cstdint>

#include "common/little_endian.h"
#include "package/package_config.h"

// The largest image a package may carry: the stub and resources of a few MB.
constexpr uint32_t extractorImageLimit = 8u << 20;

// The image length from the first `size` bytes of a package (its PE
// headers must lie within them). Anything that is not a sound PE header,
// or names a section beyond extractorImageLimit, gives 43,008: a damaged
// image is then caught by its CRC.
inline uint32_t extractorImageLength(const uint8_t* head, uint32_t size) {
  const uint32_t fixed = extractorImageSize;
  if (size < 64 || head[0] != 'M' || head[1] != 'Z') return fixed;
  uint32_t pe = getLe32(head + 60);
  if (pe > size - 24 || getLe32(head + pe) != 0x00004550) return fixed;  // "PE\0\0"
  uint32_t count = getLe16(head + pe + 6);
  uint32_t table = pe + 24 + getLe16(head + pe + 20);
  if (table > size || count > (size - table) / 40) return fixed;
  uint32_t end = fixed;
  for (const uint8_t* section = head + table; count--; section += 40) {
    uint32_t rawSize = getLe32(section + 16), rawAt = getLe32(section + 20);
    if (rawAt > extractorImageLimit || rawSize > extractorImageLimit - rawAt) return fixed;
    if (rawSize && rawAt + rawSize > end) end = rawAt + rawSize;
  }
  return end;
}
