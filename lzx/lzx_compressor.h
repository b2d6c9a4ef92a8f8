// LzxCompressor: encodes a cabinet folder as an LZX stream and hands it back
// one 32 KB frame at a time through the delivery callback.
#pragma once

#include <cstdint>

#include "common/compressor.h"

struct LzxConfig {
  uint32_t windowSize;  // 2^15 .. 2^21 bytes
  uint32_t slideSize;   // rounded down to a multiple of 32768, at least 32768
};

// Stores one frame; returns 0 when stored, non-zero on failure. `data` is
// valid only during the call.
using LzxDeliverFn = int (*)(void* deliverContext, const uint8_t* data, int compressedSize,
                             int uncompressedSize);

struct LzxCompressor;

CompressorResult lzxCreate(const uint32_t* maxBlockSize, LzxConfig config, AllocFn allocate,
                           FreeFn release, uint32_t* maxOutputSize, LzxCompressor** handle,
                           LzxDeliverFn deliver, void* deliverContext);
// lzxCreate with the number of match-finder threads set by the caller: 0
// searches on the calling thread only, lzxDefaultThreads (what lzxCreate
// takes) one per CPU beyond the caller's, at most 6; at most
// lzxMaxThreads. Where the system starts fewer threads the compressor runs
// with fewer. The output is the same bytes with any number of threads.
constexpr int lzxDefaultThreads = -1;
constexpr int lzxMaxThreads = 8;
CompressorResult lzxCreateThreaded(const uint32_t* maxBlockSize, LzxConfig config, int finderThreads,
                                   AllocFn allocate, FreeFn release, uint32_t* maxOutputSize,
                                   LzxCompressor** handle, LzxDeliverFn deliver, void* deliverContext);
// The finder threads lzxDefaultThreads means for one of `compressors`
// compressors that run at once: the CPUs beyond one per compressor, shared
// out evenly, at most 6 each (with 1, what lzxCreate starts).
int lzxSharedThreads(int compressors);
CompressorResult lzxCompressBlock(LzxCompressor* handle, const uint8_t* input, uint32_t inputSize,
                                  uint8_t* output, uint32_t outputSize, int* estimate);
CompressorResult lzxFlush(LzxCompressor* handle);
CompressorResult lzxReset(LzxCompressor* handle);
CompressorResult lzxDestroy(LzxCompressor* handle);
