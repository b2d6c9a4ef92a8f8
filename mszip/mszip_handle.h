// The encoder handle behind MszipCompressor: the window and match finder,
// the deflate block state, and the history flag that lets a block refer
// back into the previous one.
#pragma once

#include <cstdint>

#include "common/compressor.h"
#include "mszip/bit_writer.h"
#include "mszip/deflate_block.h"
#include "mszip/match_finder.h"

constexpr uint32_t mszipMaxBlockSize = 32768;
constexpr uint32_t mszipOutputMargin = 12;
constexpr uint32_t mszipLiveTag = 0x50495A4Du;  // "MZIP"

struct MszipCompressor {
  uint32_t tag;
  AllocFn allocate;
  FreeFn release;
  uint32_t blockSize;
  bool history;
  MatchFinder finder;
  BitWriter writer;
  DeflateBlockState deflate;
};

// Compresses window[windowHalf, windowHalf + length) as one MSZIP block
// into `output`, writing at most `limit` bytes. Returns false when the
// block did not fit; `*written` is then meaningless.
bool encodeMszipBlock(MszipCompressor& encoder, uint32_t length, uint8_t* output, uint32_t limit,
                      uint32_t* written);
