// Reads the bytes of one cabinet inside a larger input (a package), through
// an optional stream cipher. Encrypted cabinets are one cipher stream from
// their first byte, so reading goes front to back. The reader keeps one
// checkpoint of the cipher's state: reading behind what was read goes back
// to it (when it lies at or before the place wanted) instead of to byte 0,
// so that a second pass over the data blocks costs one more pass, not one
// pass from the start per seek.
#pragma once

#include <cstdint>

#include "unpack/byte_source.h"

// Room for the state of a cipher (RC4: 256 bytes and two indexes).
constexpr uint32_t maxCipherState = 272;

// Bytes read (and decrypted) at a time. The fuzz build takes small chunks,
// so that inputs of a few hundred bytes already go back through the
// checkpoint.
#ifndef TOLVEX_STREAM_CHUNK
#define TOLVEX_STREAM_CHUNK 16384
#endif

// A cipher applied over the cabinet as one stream (RC4 for encrypted packages).
struct StreamCipher {
  void* context;
  void (*restart)(void* context);  // back to the first byte of the key stream
  void (*apply)(void* context, uint8_t* data, uint32_t length);
  // Copy the running state out (at most maxCipherState bytes) and back in.
  void (*save)(void* context, uint8_t* state);
  void (*restore)(void* context, const uint8_t* state);
};

struct CabinetStream {
  ByteSource source;
  uint32_t base;   // where the cabinet starts in the source
  uint32_t limit;  // bytes readable from `base`
  const StreamCipher* cipher;  // or nullptr
  uint32_t bufferStart;   // cabinet offset of buffer[0]
  uint32_t bufferLength;  // valid bytes in the buffer
  bool hasCheckpoint;
  uint32_t checkpointStart;  // cabinet offset the checkpoint's state decrypts next
  uint8_t bufferState[maxCipherState];      // the cipher's state before buffer[0]
  uint8_t checkpointState[maxCipherState];  // and at checkpointStart
  uint8_t buffer[TOLVEX_STREAM_CHUNK];
};

void streamInit(CabinetStream* stream, const ByteSource& source, uint32_t base, const StreamCipher* cipher);

// Copies `length` bytes at cabinet offset `offset`; false when they lie
// beyond the limit or the source fails.
bool streamRead(CabinetStream* stream, uint32_t offset, void* out, uint32_t length);

// Loads the bytes at `offset` and keeps the cipher's state there (at the
// start of the chunk that holds it), so that later reads at or after it
// never go back further. False when `offset` cannot be read.
bool streamCheckpoint(CabinetStream* stream, uint32_t offset);
