// Reads the bytes of one cabinet inside a larger input (a package), through
// an optional stream cipher. Encrypted cabinets are one cipher stream from
// their first byte, so reading goes front to back; reading behind what was
// read restarts the cipher and reads again from the start.
#pragma once

#include <cstdint>

#include "unpack/byte_source.h"

// A cipher applied over the cabinet as one stream (RC4 for encrypted packages).
struct StreamCipher {
  void* context;
  void (*restart)(void* context);  // back to the first byte of the key stream
  void (*apply)(void* context, uint8_t* data, uint32_t length);
};

struct CabinetStream {
  ByteSource source;
  uint32_t base;   // where the cabinet starts in the source
  uint32_t limit;  // bytes readable from `base`
  const StreamCipher* cipher;  // or nullptr
  uint32_t bufferStart;   // cabinet offset of buffer[0]
  uint32_t bufferLength;  // valid bytes in the buffer
  uint8_t buffer[4096];
};

void streamInit(CabinetStream* stream, const ByteSource& source, uint32_t base, const StreamCipher* cipher);

// Copies `length` bytes at cabinet offset `offset`; false when they lie
// beyond the limit or the source fails.
bool streamRead(CabinetStream* stream, uint32_t offset, void* out, uint32_t length);
