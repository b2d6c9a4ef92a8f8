// Where Authenticode signing writes into a PE image: the optional header's
// CheckSum and the security entry of its data directory. A signer rewrites
// both (and appends the signature after the file); the package's image CRC
// is therefore taken with them as zero, and the stub is stored with both
// zero so that its stored CRC is the same.
#pragma once

#include <cstdint>

#include "common/little_endian.h"

struct SigningFields {
  uint32_t checkSumAt;  // 4 bytes
  uint32_t securityAt;  // 8 bytes: address and size of the signature
};

// Finds the two fields in the first `size` bytes of a PE image (PE32 or
// PE32+). False when those bytes hold no PE header with a security entry.
inline bool findSigningFields(const uint8_t* image, uint32_t size, SigningFields* fields) {
  if (size < 64 || image[0] != 'M' || image[1] != 'Z') return false;
  uint32_t pe = getLe32(image + 60);
  if (pe > size || size - pe < 24 + 2) return false;
  if (image[pe] != 'P' || image[pe + 1] != 'E' || image[pe + 2] != 0 || image[pe + 3] != 0) return false;
  uint32_t optionalSize = getLe16(image + pe + 20);
  uint32_t optional = pe + 24;
  uint16_t magic = getLe16(image + optional);
  uint32_t countAt, directory;
  if (magic == 0x10B) {
    countAt = 92;
    directory = 96;
  } else if (magic == 0x20B) {
    countAt = 108;
    directory = 112;
  } else {
    return false;
  }
  uint32_t securityEnd = directory + 5 * 8;  // the fifth entry, IMAGE_DIRECTORY_ENTRY_SECURITY
  if (optionalSize < securityEnd || size - optional < securityEnd) return false;
  if (getLe32(image + optional + countAt) < 5) return false;
  fields->checkSumAt = optional + 64;
  fields->securityAt = optional + directory + 4 * 8;
  return true;
}
