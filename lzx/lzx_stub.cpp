// Stand-in until the LZX encoder is built: every create fails, so the
// cabinet writer reports the method as unavailable.
#include "lzx/lzx_compressor.h"

CompressorResult lzxCreate(const uint32_t*, LzxConfig, AllocFn, FreeFn, uint32_t* maxOutputSize,
                           LzxCompressor** handle, LzxDeliverFn, void*) {
  if (handle) *handle = nullptr;
  if (maxOutputSize) *maxOutputSize = 0;
  return resultCreateFailed;
}
CompressorResult lzxCompressBlock(LzxCompressor*, const uint8_t*, uint32_t, uint8_t*, uint32_t, int* estimate) {
  if (estimate) *estimate = 0;
  return resultBadArgument;
}
CompressorResult lzxFlush(LzxCompressor*) { return resultBadArgument; }
CompressorResult lzxReset(LzxCompressor*) { return resultBadArgument; }
CompressorResult lzxDestroy(LzxCompressor*) { return resultBadArgument; }
