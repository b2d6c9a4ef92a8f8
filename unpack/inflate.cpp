// Inflate: the deflate decoder of MSZIP data blocks. Bits are read from the
// least significant end of each byte. The decoded block is built right after
// up to 32 KB of the folder's earlier output in one buffer, so every
// back-reference is a plain copy within it; afterwards the last 32 KB move
// to the front as the next block's history.
#include "unpack/inflate.h"

#include "common/deflate_format.h"
#include "unpack/huffman_table.h"
#include "unpack/decoder_parts.h"

namespace {

const uint32_t historySize = 32768;
const uint32_t maxBlockOutput = 32768;
const unsigned literalFastBits = 10;
const unsigned distanceFastBits = 8;
const unsigned codeLengthFastBits = 7;

// A 64-bit bit buffer holds all the codes of a match (at most 48 bits)
// after one refill.
struct BitReader {
  const uint8_t* p;
  const uint8_t* end;
  // Unread bits, next bit lowest. Above them may stand the next bits of the
  // input, loaded early by refill: they are the bits a later refill puts
  // there again.
  BitWord buffer;
  int bits;
  uint32_t padding;  // zero bytes fed past the end of the input
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are loaded as little-endian");

// Tops the buffer up to wordBits - 8 bits or more: whole bytes in one load
// while the input has a buffer's width left (without a branch on the count,
// which the processor could not foresee), else byte by byte.
inline void refill(BitReader& r) {
  if (r.end - r.p >= static_cast<intptr_t>(sizeof(BitWord))) {
    BitWord word;
    __builtin_memcpy(&word, r.p, sizeof word);
    r.buffer |= word << r.bits;
    r.p += (wordBits - 1 - r.bits) >> 3;
    r.bits |= wordBits - 8;
    return;
  }
  while (r.bits <= static_cast<int>(wordBits) - 8) {
    BitWord byte = 0;
    if (r.p < r.end) byte = *r.p++;
    else ++r.padding;
    r.buffer |= byte << r.bits;
    r.bits += 8;
  }
}

// n from 0 to 16, with n bits buffered.
inline uint32_t takeBits(BitReader& r, unsigned n) {
  uint32_t v = static_cast<uint32_t>(r.buffer) & ((1u << n) - 1);
  r.buffer >>= n;
  r.bits -= n;
  return v;
}

// n from 0 to 16.
inline uint32_t readBits(BitReader& r, unsigned n) {
  refill(r);
  return takeBits(r, n);
}

inline bool overrun(const BitReader& r) { return r.padding * 8 > static_cast<uint32_t>(r.bits); }

// Decodes one symbol from at least 16 buffered bits; -1 for a code that is
// not assigned.
inline int decodeBuffered(BitReader& r, const HuffmanTable& t) {
  uint16_t e = t.fast[r.buffer & ((1u << t.fastBits) - 1)];
  if (e == huffmanNoEntry) {
    e = huffmanDecodeLong(&t, reverse16(static_cast<uint32_t>(r.buffer) & 0xFFFF));
    if (e == huffmanNoEntry) return -1;
  }
  unsigned len = huffmanLength(e);
  r.buffer >>= len;
  r.bits -= len;
  return static_cast<int>(huffmanSymbol(e));
}

inline int decodeSymbol(BitReader& r, const HuffmanTable& t) {
  refill(r);
  return decodeBuffered(r, t);
}

}  // namespace

struct Inflater {
  uint8_t buffer[historySize + maxBlockOutput];  // history, then the block being decoded
  uint8_t slack[copyExcess];  // for the excess of copies at the block's end
  uint32_t history;  // valid history bytes, ending at historySize
  bool failed;       // a block was refused: its history is unknown
  HuffmanTable literalTable, distanceTable, codeLengthTable;
  HuffmanTable fixedLiteralTable, fixedDistanceTable;
  uint8_t lengths[288 + 32];
  uint16_t literalFast[1 << literalFastBits];
  uint16_t literalSorted[288];
  uint16_t distanceFast[1 << distanceFastBits];
  uint16_t distanceSorted[32];
  uint16_t codeLengthFast[1 << codeLengthFastBits];
  uint16_t codeLengthSorted[19];
  uint16_t fixedLiteralFast[1 << literalFastBits];
  uint16_t fixedLiteralSorted[288];
  uint16_t fixedDistanceFast[1 << distanceFastBits];
  uint16_t fixedDistanceSorted[32];
};

namespace {

const uint32_t stateSize = sizeof(Inflater);

// Reads the code lengths of a dynamic block and builds its two tables.
bool readDynamicTables(BitReader& r, Inflater* f) {
  unsigned literals = readBits(r, 5) + 257;
  unsigned distances = readBits(r, 5) + 1;
  unsigned codeLengths = readBits(r, 4) + 4;
  if (literals > 286 || distances > 30) return false;
  uint8_t clLengths[19] = {};
  for (unsigned i = 0; i < codeLengths; ++i) clLengths[codeLengthOrder[i]] = static_cast<uint8_t>(readBits(r, 3));
  if (!huffmanBuild(&f->codeLengthTable, clLengths, 19)) return false;
  uint8_t* lengths = f->lengths;
  const unsigned total = literals + distances;
  unsigned i = 0;
  while (i < total) {
    int sym = decodeSymbol(r, f->codeLengthTable);
    if (sym < 0) return false;
    if (sym < 16) {
      lengths[i++] = static_cast<uint8_t>(sym);
      continue;
    }
    uint8_t value = 0;
    unsigned run;
    if (sym == 16) {
      if (i == 0) return false;
      value = lengths[i - 1];
      run = readBits(r, 2) + 3;
    } else if (sym == 17) {
      run = readBits(r, 3) + 3;
    } else {
      run = readBits(r, 7) + 11;
    }
    if (run > total - i) return false;
    while (run--) lengths[i++] = value;
  }
  return !overrun(r) && huffmanBuild(&f->literalTable, lengths, literals) &&
         huffmanBuild(&f->distanceTable, lengths + literals, distances);
}

// Decodes Huffman-coded data up to the end-of-block code into out, which has
// room up to limit; *pos is the write position.
bool decodeCodes(BitReader& reader, const HuffmanTable& literals, const HuffmanTable& distances,
                 uint8_t* out, uint32_t reach, uint32_t limit, uint32_t* position) {
  BitReader r = reader;
  uint32_t pos = *position;
  bool ok = false;
  // A match ending below this may write its copy's excess after it.
  const uint32_t roomy = limit > copyExcess ? limit - copyExcess : 0;
  for (;;) {
    // One refill covers a literal, or all the codes and extra bits of a
    // match (at most 48 bits) in a 64-bit buffer.
    refill(r);
    int sym = decodeBuffered(r, literals);
    if (sym < 256) {
      if (sym < 0 || pos == limit) break;
      out[pos++] = static_cast<uint8_t>(sym);
      continue;
    }
    if (sym == 256) {
      ok = true;
      break;
    }
    sym -= 257;
    if (sym >= 29) break;
    if (!wideBuffer) refill(r);
    uint32_t length = lengthBase[sym] + takeBits(r, lengthExtraBits[sym]);
    if (!wideBuffer) refill(r);
    int dsym = decodeBuffered(r, distances);
    if (dsym < 0 || dsym >= 30) break;
    if (!wideBuffer) refill(r);
    uint32_t distance = distanceBase[dsym] + takeBits(r, distanceExtraBits[dsym]);
    if (distance > pos + reach || length > limit - pos) break;
    uint8_t* to = out + pos;
    if (!smallCode && distance >= 16 && pos + length <= roomy) copyOver(to, to - distance, length);
    else copyExact(to, to - distance, length, distance);
    pos += length;
    if (overrun(r)) break;  // past the end: truncated
  }
  *position = pos;
  reader = r;
  return ok && !overrun(r);
}

// Inflates one deflate stream into the block area after the history.
DecodeResult inflateStream(Inflater* f, const uint8_t* input, uint32_t inputSize,
                           uint32_t capacity, uint32_t* produced) {
  uint8_t* out = f->buffer + historySize;
  uint32_t pos = 0;
  BitReader r{input, input + inputSize, 0, 0, 0};
  for (;;) {
    uint32_t final = readBits(r, 1);
    uint32_t type = readBits(r, 2);
    if (type == 0) {
      // Stored: to the byte boundary, then LEN, NLEN and the bytes.
      readBits(r, r.bits & 7);
      uint32_t length = readBits(r, 16);
      uint32_t check = readBits(r, 16);
      if (overrun(r) || (length ^ 0xFFFF) != check) return decodeDataError;
      // Bytes still buffered are given back to the input.
      const uint8_t* p = r.p - (r.bits / 8 - r.padding);
      if (static_cast<uint32_t>(r.end - p) < length || length > capacity - pos) return decodeDataError;
      if (length) __builtin_memcpy(out + pos, p, length);
      pos += length;
      r = BitReader{p + length, r.end, 0, 0, 0};
    } else if (type == 1) {
      if (!decodeCodes(r, f->fixedLiteralTable, f->fixedDistanceTable, out, f->history, capacity, &pos))
        return decodeDataError;
    } else if (type == 2) {
      if (!readDynamicTables(r, f) ||
          !decodeCodes(r, f->literalTable, f->distanceTable, out, f->history, capacity, &pos))
        return decodeDataError;
    } else {
      return decodeDataError;
    }
    if (final) break;
  }
  *produced = pos;
  return decodeOk;
}

// Keeps the last 32 KB of history and block as the next history.
void keepHistory(Inflater* f, uint32_t produced) {
  if (produced) __builtin_memmove(f->buffer, f->buffer + produced, historySize);
  f->history = f->history + produced < historySize ? f->history + produced : historySize;
}

DecodeResult decode(Inflater* f, const uint8_t* input, uint32_t inputSize, uint8_t* output,
                    uint32_t capacity, uint32_t* produced, bool exact) {
  if (!f || (!input && inputSize) || (!output && capacity) || capacity > maxBlockOutput)
    return decodeBadArgument;
  if (f->failed) return decodeDataError;
  uint32_t count = 0;
  DecodeResult result = inflateStream(f, input, inputSize, capacity, &count);
  if (result == decodeOk && exact && count != capacity) result = decodeDataError;
  if (result != decodeOk) {
    f->failed = true;
    return result;
  }
  if (count) __builtin_memcpy(output, f->buffer + historySize, count);
  keepHistory(f, count);
  if (produced) *produced = count;
  return decodeOk;
}

}  // namespace

uint32_t inflaterMemorySize() { return stateSize + 16; }

Inflater* inflaterCreate(void* memory, uint32_t memorySize) {
  if (!memory || memorySize < inflaterMemorySize()) return nullptr;
  uintptr_t at = (reinterpret_cast<uintptr_t>(memory) + 15) & ~static_cast<uintptr_t>(15);
  Inflater* f = reinterpret_cast<Inflater*>(at);
  huffmanInit(&f->literalTable, f->literalFast, literalFastBits, f->literalSorted, true);
  huffmanInit(&f->distanceTable, f->distanceFast, distanceFastBits, f->distanceSorted, true);
  huffmanInit(&f->codeLengthTable, f->codeLengthFast, codeLengthFastBits, f->codeLengthSorted, true);
  huffmanInit(&f->fixedLiteralTable, f->fixedLiteralFast, literalFastBits, f->fixedLiteralSorted, true);
  huffmanInit(&f->fixedDistanceTable, f->fixedDistanceFast, distanceFastBits, f->fixedDistanceSorted, true);
  // The fixed codes: literal/length 0-143 in 8 bits, 144-255 in 9, 256-279
  // in 7, 280-287 in 8; all 30 distance codes (and the two unused) in 5.
  uint8_t* lengths = f->lengths;
  for (unsigned i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  huffmanBuild(&f->fixedLiteralTable, lengths, 288);
  for (unsigned i = 0; i < 32; ++i) lengths[i] = 5;
  huffmanBuild(&f->fixedDistanceTable, lengths, 32);
  inflaterReset(f);
  return f;
}

void inflaterReset(Inflater* f) {
  f->history = 0;
  f->failed = false;
}

DecodeResult inflaterDecodeMszip(Inflater* f, const uint8_t* input, uint32_t inputSize,
                                 uint8_t* output, uint32_t outputSize) {
  if (!f || (!input && inputSize)) return decodeBadArgument;
  if (inputSize < 2 || input[0] != 'C' || input[1] != 'K') {
    f->failed = true;
    return decodeDataError;
  }
  return decode(f, input + 2, inputSize - 2, output, outputSize, nullptr, true);
}

DecodeResult inflaterDecodeRaw(Inflater* f, const uint8_t* input, uint32_t inputSize, uint8_t* output,
                               uint32_t outputCapacity, uint32_t* produced) {
  return decode(f, input, inputSize, output, outputCapacity, produced, false);
}
