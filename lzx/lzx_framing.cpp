// Intake and framing: reset, E8 translation of x86 call operands, the window
// slide, the 16-bit bit writer, frame delivery, and the stream header, block
// header and stored (uncompressed) block body.
#include <cstring>

#include "lzx/lzx_encoder.h"

namespace lzx {

const uint32_t kSlotBase[51] = {
    0,      1,      2,      3,      4,      6,      8,       12,      16,      24,     32,
    48,     64,     96,     128,    192,    256,    384,     512,     768,     1024,   1536,
    2048,   3072,   4096,   6144,   8192,   12288,  16384,   24576,   32768,   49152,  65536,
    98304,  131072, 196608, 262144, 393216, 524288, 655360,  786432,  917504,  1048576,
    1179648, 1310720, 1441792, 1572864, 1703936, 1835008, 1966080, 2097152};
const uint8_t kFooterBits[51] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,
                                 5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10, 11, 11,
                                 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 17,
                                 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17};

// Readers undo the translation only in the first (frame size - 10) bytes of
// a frame, reading each operand from the four bytes after its 0xE8. So only
// an 0xE8 below n - 10 is translated: its operand lies wholly in the chunk,
// and the reader sees the same 0xE8 bytes at the same places.
uint32_t translateE8(uint8_t* data, uint32_t n, uint32_t streamOffset, uint32_t translationSize) {
  if (n <= 10) return streamOffset + n;
  const uint32_t stop = n - 10;
  uint32_t i = 0;
  while (i < stop) {
    if (data[i] != 0xE8) {
      ++i;
      continue;
    }
    const uint32_t cur = streamOffset + i;
    const int32_t rel = static_cast<int32_t>(data[i + 1] | data[i + 2] << 8 | data[i + 3] << 16 |
                                             static_cast<uint32_t>(data[i + 4]) << 24);
    const int32_t abs = static_cast<int32_t>(cur + static_cast<uint32_t>(rel));
    if (abs >= 0 && static_cast<uint32_t>(abs) < cur + translationSize) {
      const uint32_t v = static_cast<uint32_t>(abs) < translationSize
                             ? static_cast<uint32_t>(abs)
                             : static_cast<uint32_t>(rel) - translationSize;
      data[i + 1] = static_cast<uint8_t>(v);
      data[i + 2] = static_cast<uint8_t>(v >> 8);
      data[i + 3] = static_cast<uint8_t>(v >> 16);
      data[i + 4] = static_cast<uint8_t>(v >> 24);
    }
    i += 5;
  }
  return streamOffset + n;
}

void resetEncoder(LzxEncoder& e) {
  const uint32_t held = windowBufferSize(e);
  std::memset(e.heads, 0, 65536 * 4);
  // A fresh window and fresh statistics, so that a folder after a reset
  // compresses to the same bytes as the first folder of a new compressor.
  std::memset(e.window, 0, held);
  std::memset(e.mainFreq, 0, sizeof e.mainFreq);
  std::memset(e.lengthFreq, 0, sizeof e.lengthFreq);
  std::memset(e.alignedFreq, 0, sizeof e.alignedFreq);
  e.base = e.windowSize;
  e.currentPos = e.reparseStart = e.oldestPos = e.outputBlockStart = e.windowSize;
  for (int i = 0; i < 3; ++i) e.parseR[i] = e.outR[i] = 1;
  e.reparseAllowed = 1;
  e.fullRecount = true;
  e.headerPending = true;
  e.freeBits = 32;
  e.accumulator = 0;
  e.overflow = false;
  e.itemCount = e.matchCount = e.frameBytes = 0;
  e.splitsInFrame = 0;
  e.e8Offset = 0;
  e.chunkCounter = 0;
  e.checkpoint = e.checkpointItems = e.checkpointMatches = 0;
  e.deliveryFailed = false;
  e.finderFault = false;
  e.padDeferred = false;
  e.writePos = 0;
  std::memset(e.matchFlags, 0, kMaxItems / 8);
  std::memset(e.prevMainLength, 0, sizeof e.prevMainLength);
  std::memset(e.prevLengthLength, 0, sizeof e.prevLengthLength);
  const uint32_t mainSymbols = mainSymbolCount(e);
  for (uint32_t i = 0; i < 256; ++i) e.mainLength[i] = 8;
  for (uint32_t i = 256; i < mainSymbols; ++i) e.mainLength[i] = 9;
  for (uint32_t i = 0; i < kLengthTreeSize; ++i) e.lengthLength[i] = 6;
  for (uint32_t i = 0; i < kAlignedTreeSize; ++i) e.alignedLength[i] = 3;
  for (uint32_t s = 34; s < e.numSlots; ++s) e.mainLength[256 + 8 * s] = 100;
  updateSpanPrices(e);
}

// Positions keep their numbers; the window's bytes move down by slideSize,
// and the links stay where they are: their rings are indexed by position.
void slideWindow(LzxEncoder& e) {
  const uint32_t s = e.slideSize;
  std::memmove(e.window, e.window + s, e.windowSize);
  e.base += s;
}

// A stored byte that finds the write position at the limit wraps to the
// buffer start and marks the output damaged: memory outside is never touched.
inline void storeChecked(LzxEncoder& e, uint8_t b) {
  if (e.writePos >= kOutputLimit) {
    e.overflow = true;
    e.writePos = 0;
  }
  e.outBuf[e.writePos++] = b;
}

void writeBits(LzxEncoder& e, uint32_t n, uint32_t v) {
  e.freeBits -= n;
  e.accumulator |= v << e.freeBits;
  while (e.freeBits <= 16) {
    if (e.writePos >= kOutputLimit) {
      e.overflow = true;
      e.writePos = 0;
    }
    e.outBuf[e.writePos] = static_cast<uint8_t>(e.accumulator >> 16);
    e.outBuf[e.writePos + 1] = static_cast<uint8_t>(e.accumulator >> 24);
    e.writePos += 2;
    e.accumulator <<= 16;
    e.freeBits += 16;
  }
}

void storeByte(LzxEncoder& e, uint8_t b) { storeChecked(e, b); }

void deliverFrame(LzxEncoder& e) {
  if (e.freeBits < 32) writeBits(e, e.freeBits - 16, 0);
  if (e.writePos > 0) {
    if (e.deliver(e.deliverContext, e.outBuf, static_cast<int>(e.writePos),
                  static_cast<int>(e.frameBytes)) != 0) {
      e.deliveryFailed = true;
    }
  }
  e.writePos = 0;
  e.frameBytes = 0;
  e.freeBits = 32;
  e.accumulator = 0;
}

// A frame that ended on the last byte of an odd stored block is held until
// more output follows; then it leaves as it is and the pad byte opens the
// next frame, as readers expect between frames.
void settleDeferredFrame(LzxEncoder& e) {
  if (!e.padDeferred) return;
  e.padDeferred = false;
  e.frameBytes = kFrameSize;
  deliverFrame(e);
  storeByte(e, 0);
}

void countFrameBytes(LzxEncoder& e, uint32_t n) {
  e.frameBytes += n;
  if (e.frameBytes == kFrameSize) {
    deliverFrame(e);
    e.splitsInFrame = 0;
  }
}

void writeStreamHeader(LzxEncoder& e) {
  if (e.translationSize == 0) {
    writeBits(e, 1, 0);
    return;
  }
  writeBits(e, 1, 1);
  writeBits(e, 16, e.translationSize >> 16);
  writeBits(e, 16, e.translationSize & 0xFFFF);
}

void writeBlockHeader(LzxEncoder& e, uint32_t type, uint32_t size) {
  writeBits(e, 3, type);
  writeBits(e, 8, (size >> 16) & 0xFF);
  writeBits(e, 8, (size >> 8) & 0xFF);
  writeBits(e, 8, size & 0xFF);
}

void writeUncompressedBody(LzxEncoder& e, uint32_t size, uint32_t matches) {
  replayRepeatOffsets(e, matches);
  writeBits(e, e.freeBits - 16, 0);
  for (uint32_t r : e.outR) {
    for (int k = 0; k < 4; ++k) storeChecked(e, static_cast<uint8_t>(r >> (8 * k)));
  }
  const uint8_t* src = at(e, e.outputBlockStart);
  for (uint32_t i = 0; i < size; ++i) {
    storeChecked(e, src[i]);
    ++e.frameBytes;
    if (e.frameBytes == kFrameSize) {
      e.splitsInFrame = 0;
      if (i + 1 == size && (size & 1)) {
        e.padDeferred = true;  // delivered by settleDeferredFrame or lzxFlush
      } else {
        deliverFrame(e);
      }
    }
  }
  if ((size & 1) && !e.padDeferred) storeChecked(e, 0);
  e.freeBits = 32;
  e.accumulator = 0;
}

}  // namespace lzx
