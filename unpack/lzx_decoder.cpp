// LZX decoder. The bit stream is read in 16-bit little-endian words, most
// significant bit first. Each cabinet data block holds one 32 KB frame: the
// stream is realigned to a word at every frame boundary, so each call starts
// a fresh bit reader on its own input, while blocks, trees, repeat offsets
// and the window carry over. Matches never cross a frame boundary, so the
// frame's output lies in one piece of the window; E8 translation is undone
// on the copy handed to the caller, never in the window.
#include "unpack/lzx_decoder.h"

#include "unpack/huffman_table.h"
#include "unpack/decoder_parts.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The decoding loop tops a 64-bit buffer up 32 bits at a time (refillItems),
// enough for a main and a length code.
struct BitReader {
  const uint8_t* p;
  const uint8_t* end;
  // Unread bits, left-aligned. Below them may stand the next bits of the
  // input, loaded early by refill: they are the bits a later refill puts
  // there again.
  BitWord buffer;
  unsigned bits;     // number of unread bits
  uint32_t padding;  // zero bytes fed past the end of the input
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are loaded as little-endian");

// The next sizeof(BitWord) / 2 words at p, the first one highest.
inline BitWord loadWords(const uint8_t* p) {
  BitWord v;
  __builtin_memcpy(&v, p, sizeof v);
#if UINTPTR_MAX > 0xFFFFFFFFu
  v = (v >> 32) | (v << 32);
  v = ((v >> 16) & 0x0000FFFF0000FFFFull) | ((v & 0x0000FFFF0000FFFFull) << 16);
#else
  v = (v >> 16) | (v << 16);
#endif
  return v;
}

// Word by word near the end of the input.
inline void addWords(BitReader& r) {
  while (r.bits <= wordBits - 16) {
    BitWord word;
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
    r.buffer |= word << (wordBits - 16 - r.bits);
    r.bits += 16;
  }
}

#if defined(__OPTIMIZE_SIZE__)
void refillSlow(BitReader& r) { addWords(r); }
#else
// Out of line, taking and giving the reader by value, so that the decoding
// loop keeps its reader in registers.
__attribute__((noinline)) BitReader wordsAdded(BitReader r) {
  addWords(r);
  return r;
}
inline void refillSlow(BitReader& r) { r = wordsAdded(r); }
#endif

// Tops the buffer up to more than wordBits - 16 bits: at least 17, and at
// least 49 in a 64-bit buffer. Whole words are loaded at once while the
// input has a buffer's width left.
inline void topUp(BitReader& r) {
  if (!smallCode && r.end - r.p >= static_cast<intptr_t>(sizeof(BitWord))) {
    r.buffer |= loadWords(r.p) >> r.bits;
    const unsigned words = (wordBits - r.bits) >> 4;
    r.p += 2 * words;
    r.bits += 16 * words;
  } else {
    refillSlow(r);
  }
}

// Makes sure that at least `need` bits (at most 17, or 32 in a 64-bit
// buffer) are buffered.
inline void ensure(BitReader& r, unsigned need) {
  if (r.bits < need) topUp(r);
}

inline void refill(BitReader& r) { ensure(r, 17); }

// In the decoding loop: at least 32 bits in a 64-bit buffer, topped up by
// one 32-bit load without a branch on the count (which the processor could
// not foresee) while the input lasts; at least 17 in a 32-bit buffer. The
// load lands below the unread bits; it is kept (and the input moves on) when
// there was room for all of it, else the next top-up loads it again.
inline void refillItems(BitReader& r, const uint8_t* fastLimit) {
#if UINTPTR_MAX > 0xFFFFFFFFu
  if (r.p < fastLimit) {
    uint32_t v;
    __builtin_memcpy(&v, r.p, 4);
    v = (v >> 16) | (v << 16);
    r.buffer |= (static_cast<BitWord>(v) << 32) >> r.bits;
    const unsigned room = (r.bits & 32) ^ 32;  // 32 when fewer than 32 bits are buffered (at most 63 are)
    r.p += room >> 3;
    r.bits += room;
  } else if (r.bits < 32) {
    refillSlow(r);
  }
#else
  (void)fastLimit;
  refill(r);
#endif
}

// n from 1 to 17, with n bits buffered.
inline uint32_t peek(const BitReader& r, unsigned n) { return static_cast<uint32_t>(r.buffer >> (wordBits - n)); }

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
inline bool overrun(const BitReader& r) { return r.padding * 8 > r.bits; }

// Decodes one symbol from at least 16 buffered bits; -1 for a code that is
// not assigned.
// fast: t.fast, which a caller may hold in a register.
template <unsigned fastBits>
inline int decodeBuffered(BitReader& r, const HuffmanTable& t, const uint16_t* fast) {
  uint16_t e = fast[r.buffer >> (wordBits - fastBits)];
  if (e == huffmanNoEntry) {
    e = huffmanDecodeLong(&t, peek(r, 16));
    if (e == huffmanNoEntry) return -1;
  }
  skip(r, huffmanLength(e));
  return static_cast<int>(huffmanSymbol(e));
}

template <unsigned fastBits>
inline int decodeSymbol(BitReader& r, const HuffmanTable& t) {
  ensure(r, 16);
  return decodeBuffered<fastBits>(r, t, t.fast);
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
  uint8_t* window;      // windowSize bytes, and windowSlack more for copies' excess reads
  uint32_t windowSize;
  uint32_t windowPos;   // where the next frame goes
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
const uint32_t windowSlack = copyExcess;

// Reads pretree-coded lengths[first..last) as differences to their values
// from the previous block.
bool readLengths(BitReader& r, LzxDecoder* d, uint8_t* lengths, unsigned first, unsigned last) {
  for (unsigned i = 0; i < 20; ++i) d->pretreeLengths[i] = static_cast<uint8_t>(readBits(r, 4));
  if (!huffmanBuild(&d->pretreeTable, d->pretreeLengths, 20)) return false;
  // A difference d to the previous length: (previous - d) mod 17.
  auto lessBy = [](unsigned previous, int difference) {
    const int v = static_cast<int>(previous) - difference;
    return static_cast<uint8_t>(v < 0 ? v + 17 : v);
  };
  unsigned i = first;
  while (i < last) {
    int sym = decodeSymbol<pretreeFastBits>(r, d->pretreeTable);
    if (sym < 0) return false;
    unsigned run;
    uint8_t value = 0;
    if (sym == 17) {
      run = readBits(r, 4) + 4;
    } else if (sym == 18) {
      run = readBits(r, 5) + 20;
    } else if (sym == 19) {
      run = readBits(r, 1) + 4;
      sym = decodeSymbol<pretreeFastBits>(r, d->pretreeTable);
      if (sym < 0 || sym > 16) return false;
      value = lessBy(lengths[i], sym);
    } else {
      run = 1;
      value = lessBy(lengths[i], sym);
    }
    if (run > last - i) return false;
    while (run--) lengths[i++] = value;
  }
  // (Bits taken past the end of the input only add up: one look at the end
  // tells whether any were.)
  return !overrun(r);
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

// A frame is decoded into the caller's output buffer and goes into the window
// once it is complete, so the window holds the previous frames throughout.
struct Frame {
  uint8_t* out;
  uint32_t size;   // bytes the frame decodes to
  uint32_t start;  // its window position
};

// The rare match whose bytes come from more than one piece: the window's
// end and its start, or the window and this frame.
void copyPieces(const LzxDecoder* d, const Frame& f, uint32_t q, uint32_t length, uint32_t distance) {
  // The distance reaches at most a window before the frame: all fits in 32 bits.
  for (uint32_t i = 0; i < length; ++i) {
    const int32_t rel = static_cast<int32_t>(q + i - distance);
    if (rel >= 0) {
      f.out[q + i] = f.out[rel];
    } else {
      const int32_t at = static_cast<int32_t>(f.start) + rel;
      f.out[q + i] = d->window[at >= 0 ? at : at + static_cast<int32_t>(d->windowSize)];
    }
  }
}

// Decodes count bytes of the current verbatim or aligned block into the
// frame at *position. Returns false on damaged data.
bool decodeItems(BitReader& reader, LzxDecoder* d, const Frame& f, uint32_t* position, uint32_t count) {
  BitReader r = reader;
  uint8_t* const out = f.out;
  const uint8_t* const window = d->window;
  uint32_t q = *position;
  const uint32_t end = q + count;
  // A match ending below this may write its copy's excess into the frame.
  const uint32_t roomy = f.size >= copyExcess ? f.size - copyExcess : 0;
  const uint32_t windowSize = d->windowSize;
  const bool aligned = d->blockType == blockAligned;
  // Held here: the frame's stores could change them for all the compiler knows.
  const HuffmanTable& mainTable = d->mainTable;
  const HuffmanTable& lengthTable = d->lengthTable;
  const uint16_t* const mainFast = mainTable.fast;
  const uint16_t* const lengthFast = lengthTable.fast;
  const bool windowFull = d->windowFull;
  uint32_t rep[3] = {d->r0, d->r1, d->r2};
  // Below this the input holds four more bytes.
  const uint8_t* const fastLimit = r.end - r.p >= 4 ? r.end - 3 : r.p;
  bool ok = true;
  // Each item's main code is looked up as soon as the item before it is
  // read, before that one's bytes are copied: a main and a length code (32
  // bits) are buffered, or one at a time in a 32-bit buffer.
  refillItems(r, fastLimit);
  uint16_t next = mainFast[r.buffer >> (wordBits - mainFastBits)];
  while (q < end) {
    uint16_t e = next;
    if (e == huffmanNoEntry) {
      e = huffmanDecodeLong(&mainTable, peek(r, 16));
      if (e == huffmanNoEntry) { ok = false; break; }
    }
    skip(r, huffmanLength(e));
    unsigned sym = huffmanSymbol(e);
    if (sym < 256) {
      out[q++] = static_cast<uint8_t>(sym);
      refillItems(r, fastLimit);
      next = mainFast[r.buffer >> (wordBits - mainFastBits)];
      continue;
    }
    sym -= 256;
    uint32_t length = sym & 7;
    unsigned slot = sym >> 3;
    if (smallCode || !wideBuffer) {
      if (length == 7) {
        if (!wideBuffer) ensure(r, 16);
        int extra = decodeBuffered<lengthFastBits>(r, lengthTable, lengthFast);
        if (extra < 0) { ok = false; break; }
        length += extra;
      }
    } else {
      // The length code, taken by conditional moves where the header says
      // it follows: the processor could not foresee a branch on it. The
      // buffer holds 16 bits more after the main code.
      const uint16_t e = lengthFast[r.buffer >> (wordBits - lengthFastBits)];
      const bool follows = length == 7;
      if (follows && e == huffmanNoEntry) {
        int extra = decodeBuffered<lengthFastBits>(r, lengthTable, lengthFast);
        if (extra < 0) { ok = false; break; }
        length += extra;
      } else {
        skip(r, follows ? huffmanLength(e) : 0);
        length += follows ? huffmanSymbol(e) : 0;
      }
    }
    length += 2;
    if (slot < 3) {
      // R0 again, or swapped with R1 or R2.
      const uint32_t repeat = rep[slot];
      rep[slot] = rep[0];
      rep[0] = repeat;
    } else {
      unsigned bits = slots.footerBits[slot];
      uint32_t offset = slots.base[slot];
      refillItems(r, fastLimit);
      if (aligned && bits >= 3) {
        if (bits > 3) {
          offset += peek(r, bits - 3) << 3;
          skip(r, bits - 3);
        }
        int low = decodeSymbol<alignedFastBits>(r, d->alignedTable);
        if (low < 0) { ok = false; break; }
        offset += low;
      } else if (bits) {
        offset += peek(r, bits);
        skip(r, bits);
      }
      rep[2] = rep[1];
      rep[1] = rep[0];
      rep[0] = offset - 2;
    }
    const uint32_t r0 = rep[0];
    // The match must stay inside this frame and within the bytes decoded.
    if (length > end - q || r0 == 0) { ok = false; break; }
    refillItems(r, fastLimit);
    next = mainFast[r.buffer >> (wordBits - mainFastBits)];
    uint8_t* to = out + q;
    // The source in this frame, or in the window (whose bytes stand before
    // the frame's start, or after it from the previous pass once the window
    // has wrapped), chosen by conditional moves.
    const bool inFrame = r0 <= q;
    const uint32_t before = r0 - q;  // bytes before the frame's start, when not in it
    const bool wrapped = before > f.start;
    const uint32_t at = wrapped ? f.start + windowSize - before : f.start - before;
    const uint32_t piece = (wrapped ? windowSize : f.start) - at;
    if (!inFrame && (smallCode || (wrapped && (!windowFull || r0 > windowSize)) || length > piece)) {
      if (wrapped && (!windowFull || r0 > windowSize)) { ok = false; break; }
      copyPieces(d, f, q, length, r0);
      q += length;
      continue;
    }
    const uint8_t* const from = inFrame ? to - r0 : window + at;
    const uint32_t gap = inFrame ? r0 : copyExcess;  // between source and target when both lie in the frame
    if (!smallCode && gap >= 16 && q + length <= roomy) copyOver(to, from, length);
    else copyExact(to, from, length, gap);
    q += length;
  }
  d->r0 = rep[0];
  d->r1 = rep[1];
  d->r2 = rep[2];
  *position = q;
  reader = r;
  return ok && !overrun(r);
}

// The offset of the first 0xE8 byte in data[i, end), or end when none.
// Sixteen bytes at a time where the processor compares them at once, else a
// word at a time.
inline uint32_t findE8(const uint8_t* data, uint32_t i, uint32_t end) {
#if defined(__SSE2__)
  const __m128i e8 = _mm_set1_epi8(static_cast<char>(0xE8));
  for (; i + 16 <= end; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, e8)));
    if (found) return i + static_cast<uint32_t>(__builtin_ctz(found));
  }
#elif !defined(__OPTIMIZE_SIZE__)
  // The lowest set bit of `found` marks the first 0xE8 byte of v (bits
  // above it may be set falsely).
  const BitWord ones = ~static_cast<BitWord>(0) / 255;
  for (; i + sizeof(BitWord) <= end; i += sizeof(BitWord)) {
    BitWord v;
    __builtin_memcpy(&v, data + i, sizeof v);
    v ^= ones * 0xE8;
    const BitWord found = (v - ones) & ~v & (ones << 7);
    if (found)
      return i + ((sizeof(BitWord) == 8 ? __builtin_ctzll(found) : __builtin_ctz(static_cast<uint32_t>(found))) >> 3);
  }
#endif
  while (i < end && data[i] != 0xE8) ++i;
  return i;
}

// Undoes E8 translation over a frame's output in one pass, from one 0xE8
// byte to the next.
void undoE8(uint8_t* data, uint32_t size, uint32_t streamPos, uint32_t translationSize) {
  if (size <= 10) return;
  const int64_t limit = translationSize;
  const uint32_t end = size - 10;  // an 0xE8 from here on is left alone
  for (uint32_t i = findE8(data, 0, end); i < end; i = findE8(data, i + 5, end)) {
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
  }
}

DecodeResult decodeFrame(LzxDecoder* d, const uint8_t* input, uint32_t inputSize, const Frame& f) {
  const uint32_t outputSize = f.size;
  uint32_t q = 0;  // bytes of the frame decoded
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
      __builtin_memcpy(f.out + q, raw, count);
      raw += count;
      q += count;
      d->blockRemaining -= count;
      if (d->blockRemaining == 0 && d->blockOdd) {
        if (raw < end) ++raw;
        else d->padPending = true;
      }
      startReader(r, raw, end);
    } else {
      if (!decodeItems(r, d, f, &q, count)) return decodeDataError;
      d->blockRemaining -= count;
    }
    left -= count;
  }
  return overrun(r) ? decodeDataError : decodeOk;
}

}  // namespace

uint32_t lzxDecoderMemorySize(unsigned windowBits) {
  if (windowBits < 15 || windowBits > 21) return 0;
  return stateSize + 16 + (1u << windowBits) + windowSlack;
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
  const Frame frame{output, outputSize, d->windowPos};
  DecodeResult result = decodeFrame(d, input, inputSize, frame);
  if (result != decodeOk) {
    d->failed = true;
    return result;
  }
  if (outputSize) __builtin_memcpy(d->window + d->windowPos, output, outputSize);
  d->windowPos += outputSize;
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
