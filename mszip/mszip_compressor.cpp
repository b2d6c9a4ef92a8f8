// The MszipCompressor calls: the handle's life, and per block the window
// set-up that decides whether the block may refer into the previous one.
#include "mszip/mszip_compressor.h"

#include <cstring>
#include <new>

#include "mszip/mszip_handle.h"

namespace {

// The tag is set by mszipCreate once the handle is fully set up and cleared by mszipDestroy. The
// check reads the tag through the pointer, so a non-null pointer must lead to readable memory.
bool isLive(const MszipCompressor* encoder) { return encoder != nullptr && encoder->tag == mszipLiveTag; }

// Skips null pointers, so it also serves a handle for which only some allocations succeeded. The
// handle's own memory is left to the caller.
void releaseBuffers(MszipCompressor& encoder) {
  FreeFn release = encoder.release;
  void* buffers[] = {encoder.finder.window, encoder.finder.heads, encoder.finder.links,
                     encoder.deflate.literalOrLength, encoder.deflate.distances, encoder.deflate.matchFlags};
  for (void* buffer : buffers) {
    if (buffer != nullptr) release(buffer);
  }
}

}  // namespace

CompressorResult mszipCreate(uint32_t* blockSize, AllocFn allocate, FreeFn release, uint32_t* outputBufferSize,
                             MszipCompressor** handle) {
  // Cleared before the arguments are checked, so every failure leaves the caller with a null
  // handle.
  if (handle != nullptr) *handle = nullptr;
  if (blockSize == nullptr || allocate == nullptr || release == nullptr || outputBufferSize == nullptr ||
      handle == nullptr) {
    return resultBadArgument;
  }
  // The adjusted size is written back to the caller: 0 and 40000 both become 32768, while 1000
  // stays.
  if (*blockSize == 0 || *blockSize > mszipMaxBlockSize) *blockSize = mszipMaxBlockSize;

  void* memory = allocate(sizeof(MszipCompressor));
  if (memory == nullptr) return resultCreateFailed;
  MszipCompressor* encoder = new (memory) MszipCompressor{};
  encoder->allocate = allocate;
  encoder->release = release;
  encoder->blockSize = *blockSize;
  encoder->finder.window = static_cast<uint8_t*>(allocate(windowSize + windowPadding));
  encoder->finder.heads = static_cast<uint16_t*>(allocate(hashSize * sizeof(uint16_t)));
  encoder->finder.links = static_cast<uint16_t*>(allocate(hashSize * sizeof(uint16_t)));
  encoder->deflate.literalOrLength = static_cast<uint8_t*>(allocate(tallyCapacity));
  encoder->deflate.distances = static_cast<uint16_t*>(allocate(tallyDistanceCapacity * sizeof(uint16_t)));
  encoder->deflate.matchFlags = static_cast<uint8_t*>(allocate(tallyCapacity / 8));
  // Tested only after all six requests, when each pointer holds either a buffer or null, as
  // releaseBuffers needs.
  if (encoder->finder.window == nullptr || encoder->finder.heads == nullptr || encoder->finder.links == nullptr ||
      encoder->deflate.literalOrLength == nullptr || encoder->deflate.distances == nullptr ||
      encoder->deflate.matchFlags == nullptr) {
    releaseBuffers(*encoder);
    release(memory);
    return resultCreateFailed;
  }
  // encodeMszipBlock hashes the first two window bytes even of an empty block, and
  // rebaseMatchFinder reads every link, used or not, so both need defined contents. The heads can
  // wait: without history the first block clears them.
  std::memset(encoder->finder.window, 0, windowSize + windowPadding);
  std::memset(encoder->finder.links, 0, hashSize * sizeof(uint16_t));
  initDeflateBlockState(encoder->deflate);
  encoder->history = false;
  encoder->tag = mszipLiveTag;
  *outputBufferSize = encoder->blockSize + mszipOutputMargin;
  *handle = encoder;
  return resultOk;
}

CompressorResult mszipCompressBlock(MszipCompressor* handle, const uint8_t* input, uint32_t inputLength,
                                    uint8_t* output, uint32_t outputSize, uint32_t* compressedLength) {
  if (compressedLength != nullptr) *compressedLength = 0;
  // The handle is tested first because later conditions read its block size. The output must have
  // room for a full block whatever the input length, and null input is accepted only with length
  // 0.
  if (!isLive(handle) || compressedLength == nullptr || output == nullptr ||
      (input == nullptr && inputLength != 0) || inputLength > handle->blockSize ||
      outputSize < handle->blockSize + mszipOutputMargin) {
    return resultBadArgument;
  }
  MszipCompressor& encoder = *handle;
  uint8_t* window = encoder.finder.window;
  bool hadHistory = encoder.history;
  if (hadHistory) {
    // The first half still holds the previous block; entries move with it.
    if (inputLength != 0) std::memcpy(window + windowHalf, input, inputLength);
    // The previous block was indexed in the second half but is now matched in the first: entry
    // 40000 becomes 7232, and 5000 becomes 0, the empty mark.
    rebaseMatchFinder(encoder.finder);
  } else {
    // The first half gets the block too, so it is in place as history for
    // the next block; nothing here refers into it.
    if (inputLength != 0) {
      std::memcpy(window, input, inputLength);
      std::memcpy(window + windowHalf, window, inputLength);
    }
    clearMatchFinder(encoder.finder);
  }

  uint32_t written = 0;
  bool fits = encodeMszipBlock(encoder, inputLength, output, outputSize, &written);

  // Must follow the encoding, whose matches still read the previous block from the first half.
  if (hadHistory) std::memcpy(window, window + windowHalf, windowHalf);
  // Any shorter block ends the history, so a handle with a smaller block size never refers back.
  encoder.history = inputLength == mszipMaxBlockSize;
  if (!fits) return resultEncodeFailed;
  *compressedLength = written;
  return resultOk;
}

CompressorResult mszipReset(MszipCompressor* handle) {
  if (!isLive(handle)) return resultBadArgument;
  // Dropping the flag is enough: the next block then clears the hash heads, which makes the old
  // links unreachable.
  handle->history = false;
  return resultOk;
}

CompressorResult mszipDestroy(MszipCompressor* handle) {
  if (!isLive(handle)) return resultBadArgument;
  handle->tag = 0;
  // Copied out because the handle's memory is the last thing to be released, after its destructor
  // has run.
  FreeFn release = handle->release;
  releaseBuffers(*handle);
  handle->~MszipCompressor();
  release(handle);
  return resultOk;
}
