// Reads a package: finds where its extractor image ends (image_length.h),
// checks the image's CRC-32 (tolerating what
// Authenticode signing changes in it, see signing_fields.h), decodes the
// configuration block that follows it (bounds, unscrambling, CRC-32) and
// says where the cabinet starts. Works on any ByteSource and allocates
// nothing.
#pragma once

#include <cstdint>

#include "unpack/byte_source.h"

enum PackageStatus : int {
  packageOk = 0,
  packageTooShort = 1,       // smaller than its image, CRC and the smallest block
  packageReadFailed = 2,
  packageImageDamaged = 3,   // the image's CRC-32 does not match
  packageConfigDamaged = 4,  // the block's bounds, CRC-32 or layout are wrong
};

struct PackageInfo {
  uint32_t imageLength;  // the extractor image's bytes (package/image_length.h)
  uint32_t imageCrcStored;
  uint32_t imageCrcComputed;
  uint32_t configLength;   // PackageConfig.length
  uint32_t configSeed;
  uint32_t configCrcStored;
  uint32_t configCrcComputed;
  uint32_t totalSize;
  // The four strings, unscrambled, NUL-terminated, in the package's ANSI code page.
  char caption[128];
  char infoText[256];
  char extractPath[260];
  char command[260];
  uint8_t encrypted;
  uint8_t removeAfterRun;
  uint32_t cabinetOffset;  // first byte after the configuration block
  uint32_t cabinetAvailable;  // bytes from there to the end of the input
};

// Fills `info` as far as the package allows and returns the first problem
// found. With packageImageDamaged the configuration block is still decoded
// when it is sound (the CLI shows both CRC states); callers that unpack must
// refuse anything but packageOk.
PackageStatus readPackage(const ByteSource& source, PackageInfo* info);

const char* packageStatusText(PackageStatus status);
