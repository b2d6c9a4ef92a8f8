// The per-method side of a folder: setting up, running, resetting and
// releasing the compressor of the folder's CompressionType, and receiving
// the LZX compressor's frames as staged data blocks.
#include <cstring>

#include "cabinet/compressor_dispatch.h"
#include "common/little_endian.h"
#include "lzx/lzx_compressor.h"
#include "mszip/mszip_compressor.h"

namespace {

// Each step of a folder's compression picks its path from the method bits of the folder's type.
// setUpCompressor must come first, as it creates the compressor and the two buffers the other
// calls work on. Stored and MSZIP blocks come back in outputBuffer with their size, while LZX
// frames travel through deliverTrampoline and deliverBlock into folder->data, possibly in a later
// call, so flushCompressor has to push out the last ones. The deliveryFailed flag ties the two
// routes together: it lets the cause of a failed delivery outlive the compressor's own failure
// result.
constexpr uint32_t lzxSlideSize = 65536;
// The fixed 8-byte block header plus the largest dataReserve, 263 bytes in all.
constexpr uint32_t maxDataHeaderSize = 8 + 255;

unsigned methodOf(CompressionType type) { return type & compressionMethodMask; }

bool compressorFailed(FolderContext* folder) {
  // When deliverBlock has refused a frame, the compressor fails in turn. Keeping the earlier
  // record means a user abort is still reported as errUserAbort, not errCompressor.
  if (!folder->deliveryFailed) setError(folder->io, errCompressor, 0);
  return false;
}

// The context is the folder given to lzxCreateThreaded, so the folder must stay at the same
// address as long as its LZX compressor exists.
int deliverTrampoline(void* context, const uint8_t* data, int compressedSize, int uncompressedSize) {
  return deliverBlock(static_cast<FolderContext*>(context), data, compressedSize, uncompressedSize);
}

void releaseBuffers(FolderContext* folder) {
  if (folder->outputBuffer) folder->io.freeFn(folder->outputBuffer);
  if (folder->inputBuffer) folder->io.freeFn(folder->inputBuffer);
  // Cleared so that a second release finds nothing to free.
  folder->outputBuffer = nullptr;
  folder->inputBuffer = nullptr;
}

}  // namespace

int32_t callStatus(CabinetStatusFn statusFn, int type, uint32_t count1, uint32_t count2, void* context) {
  // Without a callback the answer is 0, which callers do not take for the abort value -1.
  return statusFn ? statusFn(type, count1, count2, context) : 0;
}

int deliverBlock(FolderContext* folder, const uint8_t* bytes, int compressedCount, int uncompressedCount) {
  const WriterIo& io = folder->io;
  // A frame the cabinet cannot carry as one data block would corrupt the
  // folder; it is refused as a compressor failure.
  if (compressedCount <= 0 || static_cast<uint32_t>(compressedCount) > folder->outputBufferSize ||
      uncompressedCount <= 0 || static_cast<uint32_t>(uncompressedCount) > inputBlockSize) {
    setError(io, errCompressor, 0);
    folder->deliveryFailed = true;
    return 1;
  }
  // Only the two sizes are filled in here; the checksum in bytes 0 to 3 and any reserved bytes
  // after the eighth are staged as zeros.
  uint8_t header[maxDataHeaderSize] = {};
  putLe16(header + 4, static_cast<uint16_t>(compressedCount));
  putLe16(header + 6, static_cast<uint16_t>(uncompressedCount));
  // Asked before anything is appended, so an abort leaves no part of this block in the staged
  // data.
  if (callStatus(folder->statusFn, statusFileData, static_cast<uint32_t>(compressedCount), 0, io.context) ==
      -1) {
    setError(io, errUserAbort, 0);
    folder->deliveryFailed = true;
    return 1;
  }
  if (!appendBytes(io, folder->data, header, folder->dataHeaderSize) ||
      !appendBytes(io, folder->data, bytes, static_cast<uint32_t>(compressedCount))) {
    folder->deliveryFailed = true;
    return 1;
  }
  return 0;
}

bool setUpCompressor(FolderContext* folder) {
  const WriterIo& io = folder->io;
  folder->inputBlockSize = inputBlockSize;
  folder->inputBuffer = nullptr;
  folder->outputBuffer = nullptr;
  folder->deliveryFailed = false;
  switch (methodOf(folder->compressionType)) {
    case compressNone:
      folder->outputBufferSize = inputBlockSize;
      break;
    case compressMszip: {
      uint32_t blockSize = inputBlockSize;
      if (mszipCreate(&blockSize, io.allocFn, io.freeFn, &folder->outputBufferSize, &folder->mszip) !=
          resultOk) {
        folder->mszip = nullptr;
        return compressorFailed(folder);
      }
      break;
    }
    case compressLzx: {
      uint32_t blockSize = inputBlockSize;
      // For example, lzxCompression(21) gives 0x1503; bits 8 to 12 yield 21 again, and the window
      // is 1 << 21 = 2,097,152 bytes.
      unsigned windowBits = (folder->compressionType >> 8) & 31;
      LzxConfig config{windowBits < 32 ? (1u << windowBits) : 0u, lzxSlideSize};
      if (lzxCreateThreaded(&blockSize, config, folder->lzxThreads, io.allocFn, io.freeFn,
                            &folder->outputBufferSize, &folder->lzx, deliverTrampoline, folder) != resultOk) {
        folder->lzx = nullptr;
        return compressorFailed(folder);
      }
      break;
    }
    case compressUnset:
      // No method chosen yet: this succeeds with no compressor and both buffers null.
      return true;
    default:
      setError(io, errBadCompression, 0);
      return false;
  }
  folder->outputBuffer = static_cast<uint8_t*>(io.allocFn(folder->outputBufferSize));
  if (folder->outputBuffer) folder->inputBuffer = static_cast<uint8_t*>(io.allocFn(inputBlockSize));
  // One test covers both allocations, because inputBuffer stays null when outputBuffer could not
  // be had.
  if (!folder->inputBuffer) {
    setError(io, errOutOfMemory, 0);
    releaseCompressor(folder);
    return false;
  }
  return true;
}

bool compressInputBlock(FolderContext* folder, uint32_t* compressedCount) {
  *compressedCount = 0;
  switch (methodOf(folder->compressionType)) {
    case compressNone:
      // Relies on inputFill being at most inputBlockSize, the size of both buffers for this
      // method.
      std::memcpy(folder->outputBuffer, folder->inputBuffer, folder->inputFill);
      *compressedCount = folder->inputFill;
      return true;
    case compressMszip:
      if (mszipCompressBlock(folder->mszip, folder->inputBuffer, folder->inputFill, folder->outputBuffer,
                             folder->outputBufferSize, compressedCount) != resultOk ||
          *compressedCount > folder->outputBufferSize || *compressedCount > 0xFFFF) {
        return compressorFailed(folder);
      }
      return true;
    case compressLzx: {
      int estimate = 0;
      if (lzxCompressBlock(folder->lzx, folder->inputBuffer, folder->inputFill, folder->outputBuffer,
                           folder->outputBufferSize, &estimate) != resultOk) {
        return compressorFailed(folder);
      }
      // The compressed count stays 0 for LZX. The estimate stands for output still held back: with
      // 100,000 bytes staged and 5,000 pending, stageJob compares 105,000 with the folder
      // threshold.
      folder->pendingEstimate = estimate > 0 ? static_cast<uint32_t>(estimate) : 0;
      return true;
    }
    default:
      setError(folder->io, errBadCompression, 0);
      return false;
  }
}

bool flushCompressor(FolderContext* folder) {
  // The other methods hand over each block within compressInputBlock and hold nothing back.
  if (methodOf(folder->compressionType) != compressLzx) return true;
  if (lzxFlush(folder->lzx) != resultOk) return compressorFailed(folder);
  return true;
}

bool resetCompressor(FolderContext* folder) {
  switch (methodOf(folder->compressionType)) {
    case compressNone:
    case compressUnset:
      return true;
    case compressMszip:
      if (mszipReset(folder->mszip) != resultOk) return compressorFailed(folder);
      return true;
    case compressLzx:
      if (lzxReset(folder->lzx) != resultOk) return compressorFailed(folder);
      return true;
    default:
      setError(folder->io, errBadCompression, 0);
      return false;
  }
}

// A failed destroy is reported, yet the pointer is cleared and the buffers are freed all the same,
// so a repeated call does not destroy the compressor twice.
bool releaseCompressor(FolderContext* folder) {
  bool ok = true;
  switch (methodOf(folder->compressionType)) {
    case compressMszip:
      if (folder->mszip && mszipDestroy(folder->mszip) != resultOk) ok = compressorFailed(folder);
      folder->mszip = nullptr;
      break;
    case compressLzx:
      if (folder->lzx && lzxDestroy(folder->lzx) != resultOk) ok = compressorFailed(folder);
      folder->lzx = nullptr;
      break;
    case compressNone:
    case compressUnset:
      break;
    default:
      setError(folder->io, errBadCompression, 0);
      break;
  }
  releaseBuffers(folder);
  return ok;
}
