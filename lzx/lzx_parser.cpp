// Parser: turns each chunk into literals and matches. Long matches are taken
// at once; shorter ones open an optimal span, a shortest-path search priced
// with the current code lengths that carries R0..R2 along every path. The
// folder's first block is parsed twice: once to learn the data, then again
// from the folder's start with prices from what the first pass found.
#include <cstring>

#include "lzx/lzx_encoder.h"
#include "lzx/lzx_finder_pool.h"
#include "lzx/lzx_quad.h"

namespace lzx {

namespace {

constexpr uint32_t kUnreached = 0x7FFFFFFF;

inline uint32_t literalPrice(const LzxEncoder& e, uint8_t b) { return e.mainLength[b]; }

inline uint32_t matchPrice(const LzxEncoder& e, uint32_t len, uint32_t off) {
  const uint32_t slot = positionSlot(e, off);
  const uint32_t h = len - 2 < 7 ? len - 2 : 7;
  uint32_t bits = kFooterBits[slot] + e.mainLength[256 + 8 * slot + h];
  if (len >= 9) bits += e.lengthLength[len - 9];
  return bits;
}

inline void appendLiteral(LzxEncoder& e, uint8_t b) { e.itemBytes[e.itemCount++] = b; }

inline void appendMatch(LzxEncoder& e, uint32_t len, uint32_t off) {
  const uint32_t i = e.itemCount++;
  e.itemBytes[i] = static_cast<uint8_t>(len - 2);
  e.matchFlags[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
  e.offsets[e.matchCount++] = off;
}

// A run of one byte value (a new offset of distance 1) longer than 16 puts
// only its second position into the trees; other matches all inner ones.
void insertInner(LzxEncoder& e, uint32_t p, uint32_t len, uint32_t off) {
  const uint32_t last = (off == 3 && len > 16) ? p + 2 : p + len;
  placeInner(e, p + 1, last);
}

inline bool bufferFull(const LzxEncoder& e, uint32_t items, uint32_t matches) {
  return e.itemCount + items >= kItemLimit || e.matchCount + matches >= kMatchLimit;
}

// Offers the match steps from pos (node `node`, cost `here`) of lengths
// 2..reach to the nodes they reach. Each run of lengths sharing an offset
// is priced from one row of spanPrice, four lengths per step. The lanes are
// independent, so this is the same as the plain loop over the lengths, each
// node taking a new path only when it is strictly cheaper. The groups of
// four stay on one grid (2, 6, 10, ...): a group a run boundary cuts is
// visited once for each side, its lanes masked to the run.
inline void priceMatches(LzxEncoder& e, ParseNodes& nodes, uint32_t node, uint32_t pos,
                         uint32_t here, uint32_t reach) {
  const LengthOffsets& lo = e.lengthOffsets;
  uint32_t* const cost = nodes.cost + node;
  uint32_t* const link = nodes.link + node;
  uint32_t* const offs = nodes.off + node;
  const Quad lanes = {0, 1, 2, 3};
  Quad hereQ, posQ;
  splatQuad(hereQ, here);
  splatQuad(posQ, pos);
  uint32_t from = 2;
  for (uint32_t k = 0; from <= reach; ++k) {
    const uint32_t to = lo.end[k] < reach ? lo.end[k] : reach;
    const uint32_t off = lo.offset[k];
    const uint32_t* const row = e.spanPrice[positionSlot(e, off)];
    Quad offQ, below, above;
    splatQuad(offQ, off);
    splatQuad(below, from - 1);
    splatQuad(above, to + 1);
    for (uint32_t len = from - ((from - 2) & 3); len <= to; len += 4) {
      const Quad lens = lanes + static_cast<int32_t>(len);
      const Quad inRun = (lens > below) & (lens < above);
      Quad price, old;
      loadQuad(price, row + len);
      price += hereQ;
      loadQuad(old, cost + len);
      const Quad better = (price < old) & inRun;
      Quad oldLink, oldOff;
      loadQuad(oldLink, link + len);
      loadQuad(oldOff, offs + len);
      storeQuad(cost + len, (price & better) | (old & ~better));
      storeQuad(link + len, (posQ & better) | (oldLink & ~better));
      storeQuad(offs + len, (offQ & better) | (oldOff & ~better));
    }
    from = lo.end[k] + 1;
  }
}

// Runs an optimal span from `start`, whose longest match is L0 (2..49), and
// appends its items. Returns where parsing goes on: the span's end, or the
// folder's start when the re-parse was begun.
uint32_t runSpan(LzxEncoder& e, uint32_t start, uint32_t L0, uint32_t end) {
  ParseNodes& nodes = *e.nodes;
  const LengthOffsets& lo = e.lengthOffsets;
  uint32_t spanEnd = start + L0;
  noteSpanStart(e, start);

  nodes.cost[0] = 0;
  std::memcpy(nodes.r[0], e.parseR, sizeof e.parseR);
  nodes.cost[1] = literalPrice(e, *at(e, start));
  nodes.link[1] = start;
  for (uint32_t k = 0, len = 2; len <= L0; ++k) {
    const uint32_t off = lo.offset[k];
    const uint32_t* const row = e.spanPrice[positionSlot(e, off)];
    for (; len <= lo.end[k] && len <= L0; ++len) {
      nodes.cost[len] = row[len];
      nodes.link[len] = start;
      nodes.off[len] = off;
    }
  }

  uint32_t pos = start + 1;
  uint32_t finish;
  for (;;) {
    const uint32_t i = pos - start;
    if (nodes.link[i] != pos - 1) {
      uint32_t r[3];
      std::memcpy(r, nodes.r[nodes.link[i] - start], sizeof r);
      applyRepeat(r, nodes.off[i]);
      std::memcpy(e.parseR, r, sizeof r);
    }
    std::memcpy(nodes.r[i], e.parseR, sizeof e.parseR);
    if (pos == spanEnd) {
      finish = pos;
      break;
    }

    uint32_t L = nextMatches(e, pos);
    if (pos + L > end) {
      L = end - pos;
      if (L < 2) L = 0;
    }
    if (L > kLongMatch || pos + L >= start + kSpanLimit) {
      // A long match ends the span and is taken as it is.
      if (pos + L >= start + kSpanLimit) noteSpanLimit(e);
      const uint32_t off = lengthOffset(e, L);
      nodes.off[i + L] = off;
      nodes.link[i + L] = pos;
      insertInner(e, pos, L, off);
      applyRepeat(e.parseR, off);
      finish = pos + L;
      break;
    }
    if ((L > 2 || (L == 2 && lo.offset[0] < 2048)) && pos + L > spanEnd) {
      // Four nodes per store; those up to three past the new end are
      // outside the span and set again before they take part.
      Quad unreached;
      splatQuad(unreached, kUnreached);
      for (uint32_t q = spanEnd + 1; q <= pos + L; q += 4) storeQuad(nodes.cost + (q - start), unreached);
      spanEnd = pos + L;
    }
    const uint32_t here = nodes.cost[i];
    const uint32_t lit = here + literalPrice(e, *at(e, pos));
    if (lit < nodes.cost[i + 1]) {
      nodes.cost[i + 1] = lit;
      nodes.link[i + 1] = pos;
    }
    priceMatches(e, nodes, i, pos, here, pos + L <= spanEnd ? L : spanEnd - pos);
    ++pos;
  }

  // Turn the cheapest path into forward links, then append its items.
  uint32_t steps = 0, q = finish, succ = finish;
  while (q != start) {
    const uint32_t pred = nodes.link[q - start];
    nodes.link[q - start] = succ;
    succ = q;
    q = pred;
    ++steps;
  }
  nodes.link[0] = succ;
  while (bufferFull(e, steps, steps)) flushFullBuffer(e, start);
  uint32_t p = start;
  for (uint32_t s = 0; s < steps; ++s) {
    const uint32_t next = nodes.link[p - start];
    if (next - p > 1) {
      appendMatch(e, next - p, nodes.off[next - start]);
    } else {
      appendLiteral(e, *at(e, p));
    }
    p = next;
  }

  if (e.itemCount >= e.checkpoint) {
    refreshCostModel(e);
    e.checkpoint += 4096;
  }
  if (e.reparseAllowed && (e.itemCount >= kReparseItems || e.matchCount >= kReparseMatches)) {
    uint32_t at = finish;
    if (reparseFromFolderStart(e, at)) return at;
    flushFullBuffer(e, finish);
  }
  return finish;
}

// Parses [pos, end); a re-parse begun on the way moves pos back to the
// folder's start and the loop goes on from there.
void parseRange(LzxEncoder& e, uint32_t& pos, uint32_t end) {
  while (pos < end) {
    uint32_t L = nextMatches(e, pos);
    if (pos + L > end) L = end - pos;
    if (L < 2) {
      appendLiteral(e, *at(e, pos));
      pos += 1;
      if (e.itemCount >= kItemLimit) flushFullBuffer(e, pos);
    } else if (L >= kLongMatch) {
      const uint32_t off = lengthOffset(e, L);
      insertInner(e, pos, L, off);
      pos += L;
      appendMatch(e, L, off);
      applyRepeat(e.parseR, off);
      if (e.itemCount >= kItemLimit || e.matchCount >= kMatchLimit) flushFullBuffer(e, pos);
    } else {
      pos = runSpan(e, pos, L, end);
    }
  }
}

}  // namespace

void parseChunk(LzxEncoder& e, uint32_t n) {
  uint32_t pos = e.currentPos;
  const uint32_t end = pos + n;
  e.parseEnd = end;
  if (e.headerPending) {
    e.headerPending = false;
    e.checkpoint = 10000;
    writeStreamHeader(e);
  } else {
    // The last 50 positions of the previous chunk were placed without the
    // bytes that follow them; now that those are here, place them again.
    for (uint32_t k = 50; k >= 1; --k) insertPosition(e, pos - k, pos - e.windowSize + 4);
  }
  for (;;) {
    parseRange(e, pos, end);
    endFinderRange(e);
    e.oldestPos = pos - e.windowSize;
    if (n == kFrameSize) {
      if (!e.finderFault) {
        for (uint32_t i = 1; i <= 50; ++i) removeRoot(e, pos - i, pos - e.windowSize + 54);
      }
      if (pos - e.base >= e.windowSize + e.slideSize) {
        if (e.reparseAllowed && reparseFromFolderStart(e, pos)) continue;
        slideWindow(e);
      }
    } else if (e.reparseAllowed && reparseFromFolderStart(e, pos)) {
      continue;
    }
    break;
  }
  e.currentPos = pos;
}

void updateSpanPrices(LzxEncoder& e) {
  for (uint32_t slot = 0; slot < e.numSlots; ++slot) {
    uint32_t* row = e.spanPrice[slot];
    row[0] = row[1] = 0;
    for (uint32_t len = 2; len <= kLongMatch; ++len) row[len] = matchPrice(e, len, kSlotBase[slot]);
    row[kLongMatch + 1] = row[kLongMatch + 2] = row[kLongMatch + 3] = 0;
  }
}

void refreshCostModel(LzxEncoder& e) {
  if (e.itemCount == 0) return;
  if (e.fullRecount) {
    clearStatistics(e);
    countStatistics(e, 0, 0, e.itemCount);
    e.fullRecount = false;
  } else {
    countStatistics(e, e.checkpointItems, e.checkpointMatches, e.itemCount);
  }
  rebuildCodeLengths(e);
  applyCostDefaults(e);
  e.checkpointItems = e.itemCount;
  e.checkpointMatches = e.matchCount;
}

void flushFullBuffer(LzxEncoder& e, uint32_t pos) {
  e.reparseAllowed = 0;
  e.fullRecount = true;
  emitBlock(e);
  e.checkpoint = e.itemCount >= 4096 ? e.itemCount + 4096 : 4096;
  e.reparseStart = pos;
}

bool reparseFromFolderStart(LzxEncoder& e, uint32_t& pos) {
  e.reparseAllowed = 0;
  const uint32_t S = e.reparseStart;
  const uint32_t before = S - e.windowSize;
  const uint32_t need = before < e.windowSize ? before : e.windowSize;
  if (S < e.base || S - e.base < need) return false;
  abortFinderRange(e);

  const SplitPoint split = findSplitPoint(e, e.itemCount, e.matchCount);
  clearStatistics(e);
  countStatistics(e, 0, 0, split.items);
  rebuildCodeLengths(e);
  applyCostDefaults(e);

  std::memset(e.heads, 0, 65536 * 4);
  std::memset(e.matchFlags, 0, kMaxItems / 8);
  for (int i = 0; i < 3; ++i) e.parseR[i] = e.outR[i] = 1;
  e.fullRecount = true;
  e.frameBytes = 0;
  e.itemCount = e.matchCount = 0;
  e.checkpoint = split.items;
  pos = S;
  return true;
}

}  // namespace lzx
