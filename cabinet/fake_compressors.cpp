// Test doubles behind the compressor interfaces, so the writer's MSZIP and
// LZX paths can be checked on their own and made to fail on demand. Both produce
// valid streams of the simplest kind: MSZIP blocks holding one stored
// deflate block, and LZX streams of uncompressed blocks, one per 32 KB
// chunk, delivered one chunk late (so the writer sees a pending estimate
// and has to flush). Faults are switched on through fakeCompressorFaults.
#include "cabinet/fake_compressors.h"

#include <cstring>

#include "lzx/lzx_compressor.h"
#include "mszip/mszip_compressor.h"

FakeCompressorFaults fakeCompressorFaults;

namespace {

constexpr uint32_t chunkSize = 32768;
constexpr uint32_t frameCapacity = 38912;

}  // namespace

struct MszipCompressor {
  FreeFn release;
  uint32_t blockSize;
};

CompressorResult mszipCreate(uint32_t* blockSize, AllocFn allocate, FreeFn release, uint32_t* outputBufferSize,
                             MszipCompressor** handle) {
  *handle = nullptr;
  if (fakeCompressorFaults.createFails) return resultCreateFailed;
  if (*blockSize == 0 || *blockSize > chunkSize) *blockSize = chunkSize;
  auto* m = static_cast<MszipCompressor*>(allocate(sizeof(MszipCompressor)));
  if (!m) return resultCreateFailed;
  m->release = release;
  m->blockSize = *blockSize;
  *outputBufferSize = *blockSize + 12;
  *handle = m;
  return resultOk;
}

CompressorResult mszipCompressBlock(MszipCompressor* m, const uint8_t* input, uint32_t inputLength, uint8_t* output,
                                    uint32_t outputSize, uint32_t* compressedLength) {
  if (++fakeCompressorFaults.compressCalls == fakeCompressorFaults.compressFailsAt) return resultEncodeFailed;
  if (!m || inputLength > m->blockSize || outputSize < m->blockSize + 12) return resultBadArgument;
  // "CK", then a final stored deflate block: header byte, LEN, NLEN, bytes.
  output[0] = 'C';
  output[1] = 'K';
  output[2] = 0x01;
  output[3] = static_cast<uint8_t>(inputLength);
  output[4] = static_cast<uint8_t>(inputLength >> 8);
  output[5] = static_cast<uint8_t>(~inputLength);
  output[6] = static_cast<uint8_t>(~inputLength >> 8);
  std::memcpy(output + 7, input, inputLength);
  *compressedLength = inputLength + 7;
  return resultOk;
}

CompressorResult mszipReset(MszipCompressor* m) { return m ? resultOk : resultBadArgument; }

CompressorResult mszipDestroy(MszipCompressor* m) {
  if (!m) return resultBadArgument;
  m->release(m);
  return resultOk;
}

struct LzxCompressor {
  FreeFn release;
  LzxDeliverFn deliver;
  void* deliverContext;
  uint32_t maxBlockSize;
  bool headerPending;
  uint8_t* frame;  // the chunk held back: encoded, not yet delivered
  uint32_t frameBytes;
  uint32_t frameUncompressed;
  // Bit writer: 16-bit words filled from the most significant bit down,
  // each stored low byte first.
  uint32_t accumulator;
  int freeBits;
};

namespace {

void writeBits(LzxCompressor* z, int n, uint32_t value) {
  z->freeBits -= n;
  z->accumulator |= value << z->freeBits;
  while (z->freeBits <= 16) {
    z->frame[z->frameBytes++] = static_cast<uint8_t>(z->accumulator >> 16);
    z->frame[z->frameBytes++] = static_cast<uint8_t>(z->accumulator >> 24);
    z->accumulator <<= 16;
    z->freeBits += 16;
  }
}

// Encodes one chunk as an uncompressed block filling one frame.
void encodeChunk(LzxCompressor* z, const uint8_t* input, uint32_t size) {
  z->frameBytes = 0;
  z->accumulator = 0;
  z->freeBits = 32;
  if (z->headerPending) {
    writeBits(z, 1, 0);  // no E8 translation
    z->headerPending = false;
  }
  writeBits(z, 3, 3);
  writeBits(z, 8, (size >> 16) & 0xFF);
  writeBits(z, 8, (size >> 8) & 0xFF);
  writeBits(z, 8, size & 0xFF);
  writeBits(z, z->freeBits - 16, 0);
  for (int r = 0; r < 3; ++r) {
    const uint8_t one[4] = {1, 0, 0, 0};
    std::memcpy(z->frame + z->frameBytes, one, 4);
    z->frameBytes += 4;
  }
  std::memcpy(z->frame + z->frameBytes, input, size);
  z->frameBytes += size;
  if (size & 1) z->frame[z->frameBytes++] = 0;
  z->frameUncompressed = size;
}

bool deliverHeld(LzxCompressor* z) {
  if (z->frameUncompressed == 0) return true;
  int failed = z->deliver(z->deliverContext, z->frame, static_cast<int>(z->frameBytes),
                          static_cast<int>(z->frameUncompressed));
  z->frameUncompressed = 0;
  z->frameBytes = 0;
  return failed == 0;
}

}  // namespace

CompressorResult lzxCreate(const uint32_t* maxBlockSize, LzxConfig config, AllocFn allocate, FreeFn release,
                           uint32_t* maxOutputSize, LzxCompressor** handle, LzxDeliverFn deliver,
                           void* deliverContext) {
  *handle = nullptr;
  if (fakeCompressorFaults.createFails || config.windowSize < 32768 || config.windowSize > (1u << 21))
    return resultCreateFailed;
  auto* z = static_cast<LzxCompressor*>(allocate(sizeof(LzxCompressor)));
  if (!z) return resultCreateFailed;
  z->frame = static_cast<uint8_t*>(allocate(frameCapacity));
  if (!z->frame) {
    release(z);
    return resultCreateFailed;
  }
  z->release = release;
  z->deliver = deliver;
  z->deliverContext = deliverContext;
  z->maxBlockSize = *maxBlockSize;
  z->headerPending = true;
  *maxOutputSize = *maxBlockSize + 6144;
  *handle = z;
  return resultOk;
}

// The thread count changes nothing a fake does.
CompressorResult lzxCreateThreaded(const uint32_t* maxBlockSize, LzxConfig config, int, AllocFn allocate,
                                   FreeFn release, uint32_t* maxOutputSize, LzxCompressor** handle,
                                   LzxDeliverFn deliver, void* deliverContext) {
  return lzxCreate(maxBlockSize, config, allocate, release, maxOutputSize, handle, deliver, deliverContext);
}

// The fakes start no threads.
int lzxSharedThreads(int) { return 0; }

CompressorResult lzxCompressBlock(LzxCompressor* z, const uint8_t* input, uint32_t inputSize, uint8_t*,
                                  uint32_t outputSize, int* estimate) {
  *estimate = 0;
  if (++fakeCompressorFaults.compressCalls == fakeCompressorFaults.compressFailsAt) return resultEncodeFailed;
  if (!z || inputSize > z->maxBlockSize || outputSize < z->maxBlockSize + 6144) return resultBadArgument;
  if (!deliverHeld(z)) return resultEncodeFailed;
  if (inputSize > 0) encodeChunk(z, input, inputSize);
  *estimate = static_cast<int>(z->frameBytes);
  return resultOk;
}

CompressorResult lzxFlush(LzxCompressor* z) {
  if (!z) return resultBadArgument;
  if (fakeCompressorFaults.flushFails) return resultEncodeFailed;
  return deliverHeld(z) ? resultOk : resultEncodeFailed;
}

CompressorResult lzxReset(LzxCompressor* z) {
  if (!z) return resultBadArgument;
  if (fakeCompressorFaults.resetFails) return resultEncodeFailed;
  z->headerPending = true;
  z->frameUncompressed = 0;
  z->frameBytes = 0;
  return resultOk;
}

CompressorResult lzxDestroy(LzxCompressor* z) {
  if (!z) return resultBadArgument;
  FreeFn release = z->release;
  release(z->frame);
  release(z);
  return fakeCompressorFaults.destroyFails ? resultEncodeFailed : resultOk;
}
