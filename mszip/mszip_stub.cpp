// Stand-in until the MSZIP encoder is built: every create fails.
#include "mszip/mszip_compressor.h"

// Clears the handle and the size, where given, before failing, so a caller that ignores the result
// finds null and 0 instead of stale values.
CompressorResult mszipCreate(uint32_t*, AllocFn, FreeFn, uint32_t* outputBufferSize, MszipCompressor** handle) {
  if (handle) *handle = nullptr;
  if (outputBufferSize) *outputBufferSize = 0;
  return resultCreateFailed;
}
CompressorResult mszipCompressBlock(MszipCompressor*, const uint8_t*, uint32_t, uint8_t*, uint32_t,
                                    uint32_t* compressedLength) {
  if (compressedLength) *compressedLength = 0;
  return resultBadArgument;
}
// Create never yields a handle here, so whatever arrives is a bad argument.
CompressorResult mszipReset(MszipCompressor*) { return resultBadArgument; }
CompressorResult mszipDestroy(MszipCompressor*) { return resultBadArgument; }
