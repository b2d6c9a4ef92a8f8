// MszipCompressor: each 32 KB input block becomes "CK" + one complete
// deflate stream, which may refer back into the previous full block.
#pragma once

#include <cstdint>

#include "common/compressor.h"

struct MszipCompressor;

// `blockSize` in/out: 0 or anything above 32768 becomes 32768.
// `outputBufferSize` out: block size + 12.
CompressorResult mszipCreate(uint32_t* blockSize, AllocFn allocate, FreeFn release,
                             uint32_t* outputBufferSize, MszipCompressor** handle);
CompressorResult mszipCompressBlock(MszipCompressor* handle, const uint8_t* input, uint32_t inputLength,
                                    uint8_t* output, uint32_t outputSize, uint32_t* compressedLength);
CompressorResult mszipReset(MszipCompressor* handle);
CompressorResult mszipDestroy(MszipCompressor* handle);
