// LZX decoder. The bit stream is read in 16-bit little-endian words, most
// significant bit first. Each cabinet data block holds one 32 KB frame: the
// stream is realigned to a word at every frame boundary, so each call starts
// a fresh bit reader on its own input, while blocks, trees, repeat offsets
// and the window carry over. Matches never cross a frame boundary, so the
// frame's output lies in one piece of the window; E8 translation is undone
// on the copy handed to the caller, never in the window.
#include "unpack/lzx_decoder.h"

#include "unpack/huffman_table.h"

namespace {

const unsigned mainFastBits = 11;
const unsigned lengthFastBits = 9;
const unsigned alignedFastBits = 7;
const unsigned pretreeFastBits = 8;
const unsigned maxMainSymbols = 256 + 8 * 50;
const unsigned lengthSymbols = 249;
const uint32_t frameSize = 32768;
const uint32_t e8FrameLimit = 32768;  // translation ends after 1 GB of a folder

enum BlockType : uint8_t { blockNone = 0, blockVerbatim = 1, blockAligned = 2, blockUncompressed = 3 };

// Footer bits and base offset of each position slot.
struct SlotTables {
  uint8_t footerBits[50];
  uint32_t base[50];
};

constexpr SlotTables makeSlotTables() {
  SlotTables t{};
  uint32_t base = 0;
  for (unsigned s = 0; s < 50; ++s) {
    unsigned bits = s < 4 ? 0 : (s - 2) / 2;
    if (bits > 17) bits = 17;
    t.footerBits[s] = static_cast<uint8_t>(bits);
    t.base[s] = base;
    base += 1u << bits;
  }
  return t;
}

constexpr SlotTables slots = makeSlotTables();

struct BitReader {
  const uint8_t* p;
  const uint8_t* end;
  uint32_t buffer;  // unread bits, left-aligned
  int bits;         // number of them
  uint32_t padding;  // zero bytes fed past the end of the input
};

inline void refill(BitReader& r) {
  while (r.bits <= 16) {
    uint32_t word;
    if (r.end - r.p >= 2) {
      word = r.p[0] | (r.p[1] << 8);
      r.p += 2;
    } else if (r.p < r.end) {
      word = r.p[0];
      r.p += 1;
      r.padding += 1;
    } else {
      word = 0;
      r.padding += 2;
    }
    r.buffer |= word << (16 - r.bits);
    r.bits += 16;
  }
}

// n from 1 to 17; the caller has refilled.
inline uint32_t peek(const BitReader& r, unsigned n) { return r.buffer >> (32 - n); }

inline void skip(BitReader& r, unsigned n) {
  r.buffer <<= n;
  r.bits -= n;
}

inline uint32_t readBits(BitReader& r, unsigned n) {
  refill(r);
  uint32_t v = peek(r, n);
  skip(r, n);
  return v;
}

// True when the reader has consumed bits beyond the end of its input.
inline bool overrun(const BitReader& r) { return r.padding * 8 > static_cast<uint32_t>(r.bits); }

// Decodes one symbol; -1 for a code that is not assigned.
inline int decodeSymbol(BitReader& r, const HuffmanTable& t) {
  refill(r);
  uint16_t e = t.fast[r.buffer >> (32 - t.fastBits)];
  if (e == huffmanNoEntry) {
    e = huffmanDecodeLong(&t, r.buffer >> 16);
    if (e == huffmanNoEntry) return -1;
  }
  skip(r, (e & 15) + 1);
  return e >> 4;
}

inline uint32_t loadLe32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void startReader(BitReader& r, const uint8_t* p, const uint8_t* end) {
  r.p = p;
  r.end = end;
  r.buffer = 0;
  r.bits = 0;
  r.padding = 0;
}

}  // namespace

struct LzxDecoder {
  uint8_t* window;
  uint32_t windowSize;
  uint32_t windowPos;   // where the next byte goes
  bool windowFull;      // the window has wrapped at least once
  uint32_t mainSymbols;  // 256 + 8 * position slots
  uint32_t folderPos;   // bytes of the folder decoded so far
  uint32_t frames;      // data blocks decoded so far
  uint32_t r0, r1, r2;
  uint32_t translationSize;
  bool headerRead;
  bool padPending;      // the pad byte of an odd uncompressed block opens the next input
  bool failed;
  uint8_t blockType;
  uint32_t blockRemaining;
  bool blockOdd;
  uint8_t mainLengths[maxMainSymbols];
  uint8_t lengthLengths[lengthSymbols];
  uint8_t alignedLengths[8];
  uint8_t pretreeLengths[20];
  HuffmanTable mainTable, lengthTable, alignedTable, pretreeTable;
  uint16_t mainFast[1 << mainFastBits];
  uint16_t mainSorted[maxMainSymbols];
  uint16_t lengthFast[1 << lengthFastBits];
  uint16_t lengthSorted[lengthSymbols];
  uint16_t alignedFast[1 << alignedFastBits];
  uint16_t alignedSorted[8];
  uint16_t pretreeFast[1 << pretreeFastBits];
  uint16_t pretreeSorted[20];
};

namespace {

const uint32_t stateSize = (sizeof(LzxDecoder) + 15) & ~15u;

// Reads pretree-coded lengths[first..last) as differences to their values
// from the previous block.
bool readLengths(BitReader& r, LzxDecoder* d, uint8_t* lengths, unsigned first, unsigned last) {
  for (unsigned i = 0; i < 20; ++i) d->pretreeLengths[i] = static_cast<uint8_t>(readBits(r, 4));
  if (!huffmanBuild(&d->pretreeTable, d->pretreeLengths, 20)) return false;
  unsigned i = first;
  while (i < last) {
    int sym = decodeSymbol(r, d->pretreeTable);
    if (sym < 0) return false;
    unsigned run;
    uint8_t value = 0;
    if (sym == 17) {
      run = readBits(r, 4) + 4;
    } else if (sym == 18) {
      run = readBits(r, 5) + 20;
    } else if (sym == 19) {
      run = readBits(r, 1) + 4;
      sym = decodeSymbol(r, d->pretreeTable);
      if (sym < 0 || sym > 16) return false;
      value = static_cast<uint8_t>((lengths[i] + 17 - sym) % 17);
    } else {
      run = 1;
      value = static_cast<uint8_t>((lengths[i] + 17 - sym) % 17);
    }
    if (run > last - i) return false;
    while (run--) lengths[i++] = value;
    if (overrun(r)) return false;
  }
  return true;
}

bool readBlockHeader(BitReader& r, LzxDecoder* d) {
  d->blockType = static_cast<uint8_t>(readBits(r, 3));
  uint32_t size = readBits(r, 8) << 16;
  size |= readBits(r, 16);
  if (size == 0) return false;
  d->blockRemaining = size;
  switch (d->blockType) {
    case blockAligned:
      for (unsigned i = 0; i < 8; ++i) d->alignedLengths[i] = static_cast<uint8_t>(readBits(r, 3));
      if (!huffmanBuild(&d->alignedTable, d->alignedLengths, 8)) return false;
      [[fallthrough]];  // the rest is a verbatim header
    case blockVerbatim:
      if (!readLengths(r, d, d->mainLengths, 0, 256) ||
          !readLengths(r, d, d->mainLengths, 256, d->mainSymbols) ||
          !huffmanBuild(&d->mainTable, d->mainLengths, d->mainSymbols) ||
          !readLengths(r, d, d->lengthLengths, 0, lengthSymbols) ||
          !huffmanBuild(&d->lengthTable, d->lengthLengths, lengthSymbols))
        return false;
      return !overrun(r);
    case blockUncompressed:
      d->blockOdd = size & 1;
      return !overrun(r);
    default:
      return false;
  }
}

// Decodes count bytes of the current verbatim or aligned block into the
// window at windowPos. Returns false on damaged data.
bool decodeItems(BitReader& reader, LzxDecoder* d, uint32_t count) {
  BitReader r = reader;
  uint8_t* const window = d->window;
  uint32_t pos = d->windowPos;
  const uint32_t end = pos + count;
  const uint32_t windowSize = d->windowSize;
  const bool aligned = d->blockType == blockAligned;
  uint32_t r0 = d->r0, r1 = d->r1, r2 = d->r2;
  bool ok = true;
  while (pos < end) {
    int sym = decodeSymbol(r, d->mainTable);
    if (sym < 0) { ok = false; break; }
    if (sym < 256) {
      window[pos++] = static_cast<uint8_t>(sym);
      continue;
    }
    sym -= 256;
    uint32_t length = sym & 7;
    unsigned slot = sym >> 3;
    if (length == 7) {
      int extra = decodeSymbol(r, d->lengthTable);
      if (extra < 0) { ok = false; break; }
      length += extra;
    }
    length += 2;
    if (slot == 0) {
      // R0 again
    } else if (slot == 1) {
      uint32_t t = r0; r0 = r1; r1 = t;
    } else if (slot == 2) {
      uint32_t t = r0; r0 = r2; r2 = t;
    } else {
      unsigned bits = slots.footerBits[slot];
      uint32_t offset = slots.base[slot];
      refill(r);
      if (aligned && bits >= 3) {
        if (bits > 3) {
          offset += peek(r, bits - 3) << 3;
          skip(r, bits - 3);
        }
        int low = decodeSymbol(r, d->alignedTable);
        if (low < 0) { ok = false; break; }
        offset += low;
      } else if (bits) {
        offset += peek(r, bits);
        skip(r, bits);
      }
      r2 = r1;
      r1 = r0;
      r0 = offset - 2;
    }
    // The match must stay inside this frame and within the bytes decoded.
    if (length > end - pos || r0 == 0) { ok = false; break; }
    uint8_t* to = window + pos;
    if (r0 <= pos) {
      const uint8_t* from = to - r0;
      uint32_t i = 0;
      if (r0 >= 8) {
        // Eight bytes at a time: each group's source lies before its target.
        for (; i + 8 <= length; i += 8) __builtin_memcpy(to + i, from + i, 8);
      }
      for (; i < length; ++i) to[i] = from[i];
    } else {
      if (!d->windowFull || r0 > windowSize) { ok = false; break; }
      uint32_t from = pos + windowSize - r0;
      const uint32_t mask = windowSize - 1;
      for (uint32_t i = 0; i < length; ++i) to[i] = window[(from + i) & mask];
    }
    pos += length;
  }
  d->r0 = r0;
  d->r1 = r1;
  d->r2 = r2;
  d->windowPos = pos;
  reader = r;
  return ok && !overrun(r);
}

// True when one of the four bytes of v is 0xE8.
inline bool hasE8(uint32_t v) {
  v ^= 0xE8E8E8E8u;
  return ((v - 0x01010101u) & ~v & 0x80808080u) != 0;
}

void undoE8(uint8_t* data, uint32_t size, uint32_t streamPos, uint32_t translationSize) {
  if (size <= 10) return;
  const int64_t limit = translationSize;
  const uint32_t end = size - 10;
  for (uint32_t i = 0; i < end;) {
    if (data[i] != 0xE8) {
      uint32_t word;
      // Skip four bytes at a time where none is 0xE8.
      while (i + 4 <= end && (__builtin_memcpy(&word, data + i, 4), !hasE8(word))) i += 4;
      while (i < end && data[i] != 0xE8) ++i;
      if (i >= end) break;
    }
    uint8_t* p = data + i + 1;
    int64_t value = static_cast<int32_t>(loadLe32(p));
    int64_t cur = static_cast<int64_t>(streamPos) + i;
    if (value >= -cur && value < limit) {
      int64_t rel = value >= 0 ? value - cur : value + limit;
      uint32_t v = static_cast<uint32_t>(rel);
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v >> 16);
      p[3] = static_cast<uint8_t>(v >> 24);
    }
    i += 5;
  }
}

DecodeResult decodeFrame(LzxDecoder* d, const uint8_t* input, uint32_t inputSize, uint32_t outputSize) {
  const uint8_t* const end = input + inputSize;
  const uint8_t* p = input;
  if (d->padPending) {
    if (p == end) return outputSize ? decodeDataError : decodeOk;
    ++p;
    d->padPending = false;
  }
  BitReader r;
  startReader(r, p, end);
  if (!d->headerRead && outputSize) {
    d->headerRead = true;
    if (readBits(r, 1)) {
      uint32_t high = readBits(r, 16);
      d->translationSize = (high << 16) | readBits(r, 16);
    }
  }
  uint32_t left = outputSize;
  while (left) {
    if (d->blockRemaining == 0) {
      if (!readBlockHeader(r, d)) return decodeDataError;
      if (d->blockType == blockUncompressed) {
        // Drop to the next word boundary (a whole word when already there);
        // the words still buffered are the first raw bytes: R0, R1, R2.
        int drop = r.bits & 15 ? r.bits & 15 : 16;
        uint32_t back = static_cast<uint32_t>(r.bits - drop) / 8;
        if (r.padding > back) return decodeDataError;
        const uint8_t* raw = r.p - (back - r.padding);
        if (end - raw < 12) return decodeDataError;
        d->r0 = loadLe32(raw);
        d->r1 = loadLe32(raw + 4);
        d->r2 = loadLe32(raw + 8);
        startReader(r, raw + 12, end);
      }
    }
    uint32_t count = d->blockRemaining < left ? d->blockRemaining : left;
    if (d->blockType == blockUncompressed) {
      // The reader stands at a byte boundary with nothing buffered.
      const uint8_t* raw = r.p;
      if (static_cast<uint32_t>(end - raw) < count) return decodeDataError;
      __builtin_memcpy(d->window + d->windowPos, raw, count);
      raw += count;
      d->windowPos += count;
      d->blockRemaining -= count;
      if (d->blockRemaining == 0 && d->blockOdd) {
        if (raw < end) ++raw;
        else d->padPending = true;
      }
      startReader(r, raw, end);
    } else {
      if (!decodeItems(r, d, count)) return decodeDataError;
      d->blockRemaining -= count;
    }
    left -= count;
  }
  return overrun(r) ? decodeDataError : decodeOk;
}

}  // namespace

uint32_t lzxDecoderMemorySize(unsigned windowBits) {
  if (windowBits < 15 || windowBits > 21) return 0;
  return stateSize + 16 + (1u << windowBits);
}

LzxDecoder* lzxDecoderCreate(void* memory, uint32_t memorySize, unsigned windowBits) {
  uint32_t need = lzxDecoderMemorySize(windowBits);
  if (!memory || need == 0 || memorySize < need) return nullptr;
  uintptr_t at = (reinterpret_cast<uintptr_t>(memory) + 15) & ~static_cast<uintptr_t>(15);
  LzxDecoder* d = reinterpret_cast<LzxDecoder*>(at);
  d->window = reinterpret_cast<uint8_t*>(at) + stateSize;
  d->windowSize = 1u << windowBits;
  // Position slots: 30, 32, 34, 36, 38 for 2^15 to 2^19, then 42 and 50.
  unsigned slotCount = windowBits < 20 ? 2 * windowBits : windowBits == 20 ? 42 : 50;
  d->mainSymbols = 256 + 8 * slotCount;
  huffmanInit(&d->mainTable, d->mainFast, mainFastBits, d->mainSorted, false);
  huffmanInit(&d->lengthTable, d->lengthFast, lengthFastBits, d->lengthSorted, false);
  huffmanInit(&d->alignedTable, d->alignedFast, alignedFastBits, d->alignedSorted, false);
  huffmanInit(&d->pretreeTable, d->pretreeFast, pretreeFastBits, d->pretreeSorted, false);
  lzxDecoderReset(d);
  return d;
}

void lzxDecoderReset(LzxDecoder* d) {
  d->windowPos = 0;
  d->windowFull = false;
  d->folderPos = 0;
  d->frames = 0;
  d->r0 = d->r1 = d->r2 = 1;
  d->translationSize = 0;
  d->headerRead = false;
  d->padPending = false;
  d->failed = false;
  d->blockType = blockNone;
  d->blockRemaining = 0;
  d->blockOdd = false;
  for (unsigned i = 0; i < maxMainSymbols; ++i) d->mainLengths[i] = 0;
  for (unsigned i = 0; i < lengthSymbols; ++i) d->lengthLengths[i] = 0;
}

DecodeResult lzxDecodeBlock(LzxDecoder* d, const uint8_t* input, uint32_t inputSize,
                            uint8_t* output, uint32_t outputSize) {
  if (!d || (!input && inputSize) || (!output && outputSize) || outputSize > frameSize)
    return decodeBadArgument;
  if (d->failed) return decodeDataError;
  // Frames fill the window in 32 KB steps; only a folder's last, shorter
  // block can leave it unaligned, and nothing may follow that.
  if (outputSize > d->windowSize - d->windowPos) {
    d->failed = true;
    return decodeDataError;
  }
  uint32_t start = d->windowPos;
  DecodeResult result = decodeFrame(d, input, inputSize, outputSize);
  if (result != decodeOk) {
    d->failed = true;
    return result;
  }
  if (outputSize) __builtin_memcpy(output, d->window + start, outputSize);
  if (d->translationSize && d->frames < e8FrameLimit)
    undoE8(output, outputSize, d->folderPos, d->translationSize);
  if (d->windowPos == d->windowSize) {
    d->windowPos = 0;
    d->windowFull = true;
  }
  d->folderPos += outputSize;
  if (outputSize) ++d->frames;
  return decodeOk;
}
