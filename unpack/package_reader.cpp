#include "unpack/package_reader.h"

#include "common/little_endian.h"
#include "package/crc32.h"
#include "package/image_length.h"
#include "package/package_config.h"
#include "package/scrambler.h"
#include "unpack/mem.h"
#include "unpack/signing_fields.h"

namespace {

// Copies one NUL-terminated string of the block into `out` (room for
// `width` bytes, NUL included). Fails when the string has no NUL in the
// block or is longer than the field it came from.
bool takeString(const uint8_t* block, uint32_t end, uint32_t* at, char* out, uint32_t width) {
  uint32_t start = *at;
  uint32_t length = 0;
  while (start + length < end && block[start + length] != 0) {
    if (length + 1 >= width) return false;
    ++length;
  }
  if (start + length >= end) return false;
  copyBytes(out, block + start, length);
  out[length] = '\0';
  *at = start + length + 1;
  return true;
}

// Zeroes the bytes of [from, from + length) that fall into the chunk at `at`.
void clearRange(uint8_t* chunk, uint32_t at, uint32_t chunkSize, uint32_t from, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t offset = from + i;
    if (offset >= at && offset - at < chunkSize) chunk[offset - at] = 0;
  }
}

// The image's CRC is taken twice in one pass: with the two fields a signer
// rewrites taken as zero (how the builder stores the stub, so a signed
// package still checks out), and over the bytes as they stand (packages
// whose stub still carried a CheckSum). Either one matching is sound; any
// other changed byte matches neither.
PackageStatus checkImage(const ByteSource& source, PackageInfo* info) {
  uint8_t chunk[1024];
  uint32_t plain = 0, withoutSigning = 0;
  SigningFields fields{};
  bool signable = false;
  uint32_t length = info->imageLength;
  for (uint32_t at = 0; at < length; at += sizeof chunk) {
    uint32_t size = length - at < sizeof chunk ? length - at : sizeof chunk;
    if (!readExactly(source, at, chunk, size)) return packageReadFailed;
    // Linkers put the PE header at the start; the first chunk holds it.
    if (at == 0) signable = findSigningFields(chunk, size, &fields);
    plain = crc32Update(plain, chunk, size);
    if (signable) {
      clearRange(chunk, at, size, fields.checkSumAt, 4);
      clearRange(chunk, at, size, fields.securityAt, 8);
    }
    withoutSigning = crc32Update(withoutSigning, chunk, size);
  }
  uint8_t stored[4];
  if (!readExactly(source, length, stored, 4)) return packageReadFailed;
  info->imageCrcStored = getLe32(stored);
  info->imageCrcComputed = plain == info->imageCrcStored ? plain : withoutSigning;
  return info->imageCrcComputed == info->imageCrcStored ? packageOk : packageImageDamaged;
}

PackageStatus readConfig(const ByteSource& source, PackageInfo* info) {
  uint8_t block[packageConfigMaxSize];
  const uint32_t configAt = info->imageLength + 4;
  if (!readExactly(source, configAt, block, 8)) return packageReadFailed;
  uint32_t length = getLe32(block);
  info->configLength = length;
  info->configSeed = getLe32(block + 4);
  // 10 bytes of total size, NULs and flags at least; never more than the
  // widest strings allow.
  if (length < packageConfigFixedSize - 12 || length > packageConfigMaxSize - 12) return packageConfigDamaged;
  uint32_t blockSize = length + 12;
  if (source.size - configAt < blockSize) return packageConfigDamaged;
  if (!readExactly(source, configAt + 8, block + 8, length + 4)) return packageReadFailed;
  info->configCrcStored = getLe32(block + 8 + length);
  info->configCrcComputed = crc32(block, 8 + length);
  if (info->configCrcStored != info->configCrcComputed) return packageConfigDamaged;

  scramble(block + 8, length, info->configSeed);
  uint32_t end = 8 + length;
  uint32_t at = 12;
  info->totalSize = getLe32(block + 8);
  if (!takeString(block, end, &at, info->caption, sizeof info->caption) ||
      !takeString(block, end, &at, info->infoText, sizeof info->infoText) ||
      !takeString(block, end, &at, info->extractPath, sizeof info->extractPath) ||
      !takeString(block, end, &at, info->command, sizeof info->command) || at + 2 != end)
    return packageConfigDamaged;
  info->encrypted = block[at] != 0 ? 1 : 0;
  info->removeAfterRun = block[at + 1] != 0 ? 1 : 0;
  info->cabinetOffset = configAt + blockSize;
  info->cabinetAvailable = source.size - info->cabinetOffset;
  return packageOk;
}

}  // namespace

PackageStatus readPackage(const ByteSource& source, PackageInfo* info) {
  fillBytes(info, 0, sizeof *info);
  if (source.size < packageConfigOffset + packageConfigFixedSize) return packageTooShort;
  uint8_t head[1024];
  if (!readExactly(source, 0, head, sizeof head)) return packageReadFailed;
  info->imageLength = extractorImageLength(head, sizeof head);
  if (source.size - packageConfigFixedSize - 4 < info->imageLength) return packageTooShort;
  PackageStatus image = checkImage(source, info);
  if (image == packageReadFailed) return image;
  PackageStatus config = readConfig(source, info);
  return image != packageOk ? image : config;
}
