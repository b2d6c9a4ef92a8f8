// The LZX encoder's state and the steps its parts share: intake and framing
// (lzx_framing.cpp), the match finder (lzx_match_finder.cpp), block encoding
// (lzx_block_encoder.cpp, lzx_huffman.cpp) and the parser (lzx_parser.cpp).
// Internal to lzx/ and its tests; the cabinet writer sees lzx_compressor.h.
#pragma once

#include <cstdint>

#include "lzx/lzx_compressor.h"

namespace lzx {

constexpr uint32_t kSignature = 0x4349434C;
constexpr uint32_t kFrameSize = 32768;
constexpr uint32_t kMinMatch = 2;
constexpr uint32_t kMaxMatch = 257;
constexpr uint32_t kWindowSlack = 4353;        // readable bytes past the held data
constexpr uint32_t kMaxItems = 65536;          // item buffer capacity
constexpr uint32_t kMaxMatches = 32768;        // formatted-offset buffer capacity
constexpr uint32_t kItemLimit = 65528;         // a full buffer is emitted at this many items
constexpr uint32_t kMatchLimit = 32760;        // ... or this many matches
constexpr uint32_t kReparseItems = 65024;      // the first block's re-parse is tried here
constexpr uint32_t kReparseMatches = 32256;
constexpr uint32_t kOutputSize = 38912;
constexpr uint32_t kOutputLimit = 38848;       // 64 bytes spare
constexpr uint32_t kSpanLimit = 3837;          // a span stays below start + 3837
constexpr uint32_t kParseNodes = 4110;
constexpr uint32_t kLongMatch = 50;            // taken at once, no span search
constexpr uint32_t kTranslationSize = 12000000;
constexpr uint32_t kE8ChunkLimit = 32768;      // E8 translation stops after this many chunks
constexpr uint32_t kMainTreeMax = 256 + 8 * 50;
constexpr uint32_t kLengthTreeSize = 249;
constexpr uint32_t kAlignedTreeSize = 8;
constexpr uint32_t kPretreeSize = 20;

struct FinderPool;

enum BlockType : uint32_t { blockVerbatim = 1, blockAligned = 2, blockUncompressed = 3 };

// The nodes of an optimal span, one array per field, so that the pricing
// loop takes four neighbouring nodes with each load and store. Node i stands
// for position start + i. A span's last group of four reaches at most three
// nodes past its end, still far below kParseNodes.
struct ParseNodes {
  uint32_t cost[kParseNodes];  // bits; 0x7FFFFFFF when no path reached the node yet
  uint32_t link[kParseNodes];  // predecessor while the span is built, successor once finished
  uint32_t off[kParseNodes];   // formatted offset of the match step reaching this node
  uint32_t r[kParseNodes][3];  // R0, R1, R2 on the cheapest path to the node
};
static_assert(sizeof(ParseNodes) == kParseNodes * 24, "parse nodes are 24 bytes each");

// Scratch space of the tree builder, big enough for the main tree.
struct HuffmanWork {
  int16_t heap[kMainTreeMax + 1];
  int16_t child[2 * kMainTreeMax][2];
  uint8_t depth[2 * kMainTreeMax];
  int16_t leaves[kMainTreeMax];
  int16_t countAtDepth[17];
  uint16_t pretreeFreq[2 * kPretreeSize];
  uint8_t pretreeLength[kPretreeSize];
  uint16_t pretreeCode[kPretreeSize];
  uint32_t prefix[kMaxItems / 64 + 1];  // match counts before every 64th item
  uint16_t histogram[2 * kMainTreeMax];  // two windows' main symbols, for splits
  // The split search's coarse histograms of 1024-item blocks (the squared
  // bit length of each main symbol's count), for the last blocks it read:
  // row b & 7 holds block heldBlock[b & 7].
  uint8_t blockWeight[8][kMainTreeMax];
  uint32_t heldBlock[8];
};

// The best formatted offset for every match length a search found, as runs
// of neighbouring lengths that share one: run k covers the lengths above
// end[k - 1] (above 1 for run 0) up to end[k]; the ends rise. Neighbouring
// lengths mostly share an offset, so the parser prices a run with one row
// of spanPrice, and no table of 257 entries is filled per position.
constexpr uint32_t kMaxLengthRuns = 3 + (kMaxMatch - 1);  // repeat offsets, then search pairs
struct LengthOffsets {
  uint32_t runs;
  uint32_t end[kMaxLengthRuns];
  uint32_t offset[kMaxLengthRuns];
};

struct LzxEncoder {
  // Window: the byte at position p is window[p - base].
  uint8_t* window;
  uint32_t base;
  uint32_t windowSize;
  uint32_t* heads;
  // Links of position p: entry p & linkMask of rings of a power of two
  // entries, so a slide moves only the window's bytes. Without finder
  // threads a ring holds the window: only positions within a window of the
  // one walked are followed, and no two of those share an entry. With them
  // it holds every position in use, from base to the end of the window
  // buffer, for threads searching ahead of each other.
  uint32_t* lesser;
  uint32_t* greater;
  uint32_t linkMask;

  // Bit writer.
  uint32_t accumulator;
  uint32_t freeBits;  // 32 when empty; 17..32 between calls
  bool overflow;

  // Item buffer.
  uint32_t itemCount;
  uint32_t matchCount;
  uint32_t* offsets;
  uint8_t* itemBytes;
  uint8_t* matchFlags;

  uint32_t outR[3];    // what a reader holds after the last emitted block
  uint32_t parseR[3];  // after the last parsed item

  LengthOffsets lengthOffsets;
  uint32_t currentPos;
  uint8_t slotLookup[1024];

  uint8_t* outBuf;
  uint32_t writePos;
  uint32_t frameBytes;

  uint32_t reparseStart;
  uint32_t numSlots;
  uint32_t translationSize;
  bool ready;

  uint8_t splitsInFrame;
  uint8_t bitCount[256];
  uint8_t reparseAllowed;
  bool fullRecount;
  bool headerPending;

  uint32_t slideSize;
  uint32_t oldestPos;
  uint32_t outputBlockStart;

  const uint8_t* input;
  int32_t inputLeft;
  uint32_t e8Offset;

  HuffmanWork work;
  uint32_t checkpoint;
  uint32_t checkpointItems;
  uint32_t checkpointMatches;
  ParseNodes* nodes;
  // Bits of a match step by position slot and length (2..50, the lengths a
  // span prices), footer included; made again whenever the code lengths
  // change. Entries 0, 1 and 51..53 are 0, for groups of four past the end.
  uint32_t spanPrice[51][kLongMatch + 4];

  uint8_t mainLength[701];
  uint8_t lengthLength[kLengthTreeSize];
  uint8_t alignedLength[kAlignedTreeSize];
  uint16_t mainFreq[1400];
  uint16_t lengthFreq[498];
  uint16_t alignedFreq[16];
  uint16_t mainCode[700];
  uint16_t lengthCode[kLengthTreeSize];
  uint16_t alignedCode[kAlignedTreeSize];
  uint8_t prevMainLength[700];
  uint8_t prevLengthLength[kLengthTreeSize];

  uint32_t chunkCounter;
  void* deliverContext;
  AllocFn allocate;
  FreeFn release;
  LzxDeliverFn deliver;

  FinderPool* finders;  // match-finder threads, or none: searches in-line
  uint32_t parseEnd;    // end of the chunk being parsed
  uint32_t steps;       // tree levels walked in-line, for choosing how to search

  bool deliveryFailed;  // a delivery failed during the current call
  // The finder threads' records went out of step with the parse: what was
  // parsed since cannot be trusted, and every call fails until a reset.
  bool finderFault;
  bool padDeferred;     // a frame ended on an odd stored block; its pad byte is owed
};

// What a tree search reads of the encoder. The finder threads search through
// a copy, so that they never share cache lines with the parser's busy fields.
struct TreeView {
  uint8_t* window;
  uint32_t base;
  uint32_t windowSize;
  uint32_t* heads;
  uint32_t* lesser;
  uint32_t* greater;
  uint32_t linkMask;
  uint32_t steps;  // tree levels walked through this view, for load sharing
};

// Slot tables of the LZX format.
extern const uint32_t kSlotBase[51];
extern const uint8_t kFooterBits[51];

inline uint8_t* at(LzxEncoder& e, uint32_t pos) { return e.window + (pos - e.base); }
// Bytes of the window buffer: the window, a slide's worth ahead, and the
// slack that reads past the held data may touch.
inline uint32_t windowBufferSize(const LzxEncoder& e) { return e.windowSize + e.slideSize + kWindowSlack; }
inline uint8_t* at(const TreeView& t, uint32_t pos) { return t.window + (pos - t.base); }
template <class Trees>
inline uint32_t linkIndex(const Trees& e, uint32_t pos) {
  return pos & e.linkMask;
}
inline uint32_t& lesserOf(LzxEncoder& e, uint32_t pos) { return e.lesser[linkIndex(e, pos)]; }
inline uint32_t& greaterOf(LzxEncoder& e, uint32_t pos) { return e.greater[linkIndex(e, pos)]; }
inline uint32_t& lesserOf(const TreeView& t, uint32_t pos) { return t.lesser[linkIndex(t, pos)]; }
inline uint32_t& greaterOf(const TreeView& t, uint32_t pos) { return t.greater[linkIndex(t, pos)]; }
inline TreeView treeView(const LzxEncoder& e) {
  return {e.window, e.base, e.windowSize, e.heads, e.lesser, e.greater, e.linkMask, 0};
}
inline bool isMatch(const LzxEncoder& e, uint32_t item) {
  return (e.matchFlags[item >> 3] >> (item & 7)) & 1;
}
inline uint32_t positionSlot(const LzxEncoder& e, uint32_t off) {
  if (off < 1024) return e.slotLookup[off];
  if (off < 524288) return e.slotLookup[off >> 9] + 18u;
  return (off >> 17) + 34u;
}
// The formatted offset found for a match of `len` bytes (2 up to the
// longest length found).
inline uint32_t lengthOffset(const LzxEncoder& e, uint32_t len) {
  uint32_t k = 0;
  while (e.lengthOffsets.end[k] < len) ++k;
  return e.lengthOffsets.offset[k];
}
inline uint32_t mainSymbolCount(const LzxEncoder& e) { return 256 + 8 * e.numSlots; }
// The repeat update of R0, R1, R2 for one formatted offset.
inline void applyRepeat(uint32_t r[3], uint32_t off) {
  if (off == 0) return;
  uint32_t t;
  if (off == 1) {
    t = r[0]; r[0] = r[1]; r[1] = t;
  } else if (off == 2) {
    t = r[0]; r[0] = r[2]; r[2] = t;
  } else {
    r[2] = r[1]; r[1] = r[0]; r[0] = off - 2;
  }
}

// Intake and framing.
uint32_t translateE8(uint8_t* data, uint32_t n, uint32_t streamOffset, uint32_t translationSize);
void resetEncoder(LzxEncoder& e);
void slideWindow(LzxEncoder& e);
void writeBits(LzxEncoder& e, uint32_t n, uint32_t v);
void storeByte(LzxEncoder& e, uint8_t b);
void deliverFrame(LzxEncoder& e);
void settleDeferredFrame(LzxEncoder& e);
void countFrameBytes(LzxEncoder& e, uint32_t n);
void writeStreamHeader(LzxEncoder& e);
void writeBlockHeader(LzxEncoder& e, uint32_t type, uint32_t size);
void writeUncompressedBody(LzxEncoder& e, uint32_t size, uint32_t matches);

// Match finder.
// The bucket of a position: its two bytes as a little-endian number.
inline uint32_t bucketOf(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
// A tree search records where the best formatted offset changes as pairs
// (length << kPairLengthShift | offset), lengths rising from 2.
constexpr uint32_t kPairLengthShift = 22;
constexpr uint32_t kPairOffsetMask = (1u << kPairLengthShift) - 1;
constexpr uint32_t kMaxPairs = kMaxMatch - 1;
// Places p as the root of its bucket tree and returns the number of pairs
// (0: no usable node in the bucket).
uint32_t searchTree(LzxEncoder& e, uint32_t p, uint32_t* pairs);
uint32_t searchTree(TreeView& t, uint32_t p, uint32_t* pairs);
// Turns a search's pairs into lengthOffsets' runs, tries the repeat offsets and
// applies the frame cap; returns the longest usable length.
uint32_t completeMatches(LzxEncoder& e, uint32_t p, const uint32_t* pairs, uint32_t n);
uint32_t findMatches(LzxEncoder& e, uint32_t p);
void insertPosition(LzxEncoder& e, uint32_t p, uint32_t limit);
void removeRoot(LzxEncoder& e, uint32_t p, uint32_t limit);

// Trees.
void buildHuffmanCode(HuffmanWork& w, uint32_t n, uint16_t* freq, uint8_t* lengths, uint16_t* codes);
void writeTreeLengths(LzxEncoder& e, const uint8_t* cur, uint8_t* prev, uint32_t count);

// Block encoding.
struct SplitPoint {
  uint32_t items;
  uint32_t matches;
  bool found;
};
SplitPoint findSplitPoint(LzxEncoder& e, uint32_t items, uint32_t matches);
uint32_t countStatistics(LzxEncoder& e, uint32_t fromItem, uint32_t fromMatch, uint32_t toItem);
void clearStatistics(LzxEncoder& e);
uint32_t chooseBlockType(LzxEncoder& e, uint32_t matches);
uint32_t estimateEncodedSize(const LzxEncoder& e);
void replayRepeatOffsets(LzxEncoder& e, uint32_t matches);
void rebuildCodeLengths(LzxEncoder& e);
void applyCostDefaults(LzxEncoder& e);
void emitBlock(LzxEncoder& e);

// Parser.
void parseChunk(LzxEncoder& e, uint32_t n);
void refreshCostModel(LzxEncoder& e);
void updateSpanPrices(LzxEncoder& e);
void flushFullBuffer(LzxEncoder& e, uint32_t pos);
bool reparseFromFolderStart(LzxEncoder& e, uint32_t& pos);

}  // namespace lzx

struct LzxCompressor {
  uint32_t signature;
  AllocFn allocate;
  FreeFn release;
  uint32_t maxBlockSize;
  lzx::LzxEncoder* encoder;
};
