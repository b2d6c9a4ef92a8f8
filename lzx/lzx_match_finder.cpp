// Match finder: one binary search tree per two-byte bucket, most recent
// position at the root. Searching a position and inserting it as the new
// root are one walk down the tree, which also yields the best formatted
// offset for every match length, not just the longest.
#include <cstring>

#include "lzx/lzx_encoder.h"

namespace lzx {

namespace {

// Bytes are compared eight at a time: with little-endian loads the lowest
// differing bit marks the first differing byte. The window's slack covers
// reads past the cap.
inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Number of equal leading bytes of a and b from `start` on, at most `cap`.
inline uint32_t commonLength(const uint8_t* a, const uint8_t* b, uint32_t start, uint32_t cap) {
  uint32_t k = start;
  while (k < cap) {
    const uint64_t diff = load64(a + k) ^ load64(b + k);
    if (diff != 0) {
      k += static_cast<uint32_t>(__builtin_ctzll(diff)) >> 3;
      return k < cap ? k : cap;
    }
    k += 8;
  }
  return cap;
}

// commonLength for one level of a tree walk (there `start` < `cap`). Also
// sets `above` when b's first differing byte is greater than a's, taken from
// the words already loaded: reading the two bytes again would put two more
// loads between the compare and the next level's link. `above` is left as
// it is when `cap` bytes are equal.
inline uint32_t compareAt(const uint8_t* a, const uint8_t* b, uint32_t start, uint32_t cap,
                          bool& above) {
  uint32_t k = start;
  for (;;) {
    const uint64_t x = load64(a + k);
    const uint64_t y = load64(b + k);
    const uint64_t diff = x ^ y;
    if (diff != 0) {
      const uint32_t bit = static_cast<uint32_t>(__builtin_ctzll(diff));
      k += bit >> 3;
      if (k >= cap) return cap;
      const uint32_t shift = bit & ~7u;
      above = ((y >> shift) & 0xFF) > ((x >> shift) & 0xFF);
      return k;
    }
    k += 8;
    if (k >= cap) return cap;
  }
}

// The walk of a search and of an insertion: places p as the root of its
// bucket tree, cutting branches at `limit`. Comparisons count at most `cap`
// equal bytes; a candidate sharing 50 or more is replaced by p and ends the
// walk. With kPairs, records where the best formatted offset changes and
// returns their number (0: no usable node). The tree's addresses are held
// in locals: the stores into the links could otherwise alias them and force
// a reload at every level.
template <bool kPairs, class Trees>
uint32_t walkTree(Trees& e, uint32_t p, uint32_t limit, uint32_t cap, uint32_t* pairs) {
  uint8_t* const window = e.window;
  const uint32_t base = e.base;
  uint32_t* const lesser = e.lesser;
  uint32_t* const greater = e.greater;
  const uint32_t mask = e.linkMask;
  auto slotOf = [mask](uint32_t pos) { return pos & mask; };

  const uint8_t* here = window + (p - base);
  uint32_t& head = e.heads[bucketOf(here)];
  uint32_t cand = head;
  head = p;
  const uint32_t own = slotOf(p);
  if (cand <= limit) {
    lesser[own] = 0;
    greater[own] = 0;
    return 0;
  }
  uint32_t n = 0;
  if (kPairs) pairs[n++] = 2u << kPairLengthShift | (p + 2 - cand);
  uint32_t best = 2, lesserLen = 2, greaterLen = 2, start = 2;
  uint32_t* pendingLesser = &lesser[own];
  uint32_t* pendingGreater = &greater[own];
  // The slot the current candidate was read from: storing it there again
  // would change nothing but would dirty a cache line.
  uint32_t* source = nullptr;
  uint32_t steps = 0;
  for (;;) {
    const uint32_t slot = slotOf(cand);
    // The walk waits on memory: ask for the links while the bytes are compared.
    __builtin_prefetch(&lesser[slot]);
    __builtin_prefetch(&greater[slot]);
    ++steps;
    const uint8_t* there = window + (cand - base);
    bool above = false;
    const uint32_t k = compareAt(here, there, start, cap, above);
    if (k > best) {
      if (kPairs) pairs[n++] = k << kPairLengthShift | (p + 2 - cand);
      best = k;
      if (best >= kLongMatch) {
        // p takes cand's place, so runs of equal strings do not pile up.
        *pendingGreater = greater[slot];
        *pendingLesser = lesser[slot];
        break;
      }
    }
    // Only k < cap gets here: cap equal bytes are 50 or more.
    if (above) {
      if (k > greaterLen) greaterLen = k;
      if (pendingGreater != source) *pendingGreater = cand;
      pendingGreater = source = &lesser[slot];
      cand = *source;
    } else {
      if (k > lesserLen) lesserLen = k;
      if (pendingLesser != source) *pendingLesser = cand;
      pendingLesser = source = &greater[slot];
      cand = *source;
    }
    start = lesserLen < greaterLen ? lesserLen : greaterLen;
    if (cand <= limit) {
      *pendingLesser = 0;
      *pendingGreater = 0;
      break;
    }
  }
  e.steps += steps;
  return n;
}

}  // namespace

uint32_t searchTree(LzxEncoder& e, uint32_t p, uint32_t* pairs) {
  return walkTree<true>(e, p, p - e.windowSize + 4, kMaxMatch, pairs);
}
uint32_t searchTree(TreeView& t, uint32_t p, uint32_t* pairs) {
  return walkTree<true>(t, p, p - t.windowSize + 4, kMaxMatch, pairs);
}

namespace {

// Appends the run of lengths above the last run's end up to `end`, coded
// with `off`; a run that would be empty is left out.
inline void addRun(LengthOffsets& lo, uint32_t end, uint32_t off) {
  const uint32_t k = lo.runs;
  if (end <= (k ? lo.end[k - 1] : 1)) return;
  lo.end[k] = end;
  lo.offset[k] = off;
  lo.runs = k + 1;
}

}  // namespace

uint32_t completeMatches(LzxEncoder& e, uint32_t p, const uint32_t* pairs, uint32_t n) {
  LengthOffsets& lo = e.lengthOffsets;
  lo.runs = 0;
  // Repeat offsets are not tried for a position without any tree match.
  if (n == 0) return 0;
  uint32_t L = pairs[n - 1] >> kPairLengthShift;
  const uint8_t* here = at(e, p);

  // Repeat offsets are cheaper to code than any new offset of the same
  // length: the lengths they reach take their codes, and the tree's offsets
  // take only the lengths above. One that reaches every length takes them
  // all; R1 and R2 are not tried once R0 reaches 51 bytes.
  const uint32_t l0 = commonLength(here, here - e.parseR[0], 0, L);
  if (l0 >= L) {
    addRun(lo, L, 0);
  } else if (l0 >= 51) {
    addRun(lo, l0, 0);
  } else {
    const uint32_t l1 = commonLength(here, here - e.parseR[1], 0, L);
    if (l1 >= L) {
      addRun(lo, L, 1);
    } else {
      const uint32_t l2 = commonLength(here, here - e.parseR[2], 0, L);
      if (l2 >= L) {
        addRun(lo, L, 2);
      } else {
        addRun(lo, l0, 0);
        addRun(lo, l1, 1);
        addRun(lo, l2, 2);
      }
    }
  }
  // A pair's offset is the best for the lengths above the previous pair's
  // up to its own, where no repeat offset took them. The pairs' lengths
  // rise, so once one reaches past the repeat runs all the rest do.
  uint32_t k = lo.runs;
  const uint32_t covered = k ? lo.end[k - 1] : 1;
  uint32_t i = 0;
  while (i < n && (pairs[i] >> kPairLengthShift) <= covered) ++i;
  for (; i < n; ++i, ++k) {
    lo.end[k] = pairs[i] >> kPairLengthShift;
    lo.offset[k] = pairs[i] & kPairOffsetMask;
  }
  lo.runs = k;

  // No match may cross a frame boundary or cover a frame's last byte.
  const uint32_t room = 32767 - (p & (kFrameSize - 1));
  if (room < L) L = room < 2 ? 0 : room;
  return L;
}

uint32_t findMatches(LzxEncoder& e, uint32_t p) {
  uint32_t pairs[kMaxPairs];
  const uint32_t n = searchTree(e, p, pairs);
  return completeMatches(e, p, pairs, n);
}

// The same walk as a search with comparisons of at most 50 bytes: where 50
// are equal the search would stop too, so both leave the same tree.
void insertPosition(LzxEncoder& e, uint32_t p, uint32_t limit) {
  walkTree<false>(e, p, limit, kLongMatch, nullptr);
}

void removeRoot(LzxEncoder& e, uint32_t p, uint32_t limit) {
  uint32_t& head = e.heads[bucketOf(at(e, p))];
  if (head != p) return;
  if (p <= limit) {
    head = 0;
    lesserOf(e, p) = 0;
    greaterOf(e, p) = 0;
    return;
  }
  uint32_t g = greaterOf(e, p);
  uint32_t l = lesserOf(e, p);
  if (g <= limit) g = greaterOf(e, p) = 0;
  if (l <= limit) l = lesserOf(e, p) = 0;
  // Merge the two subtrees, the more recent root always on top.
  uint32_t* slot = &head;
  for (;;) {
    while (g <= l) {
      if (l <= limit) l = 0;
      *slot = l;
      if (l == 0) return;
      slot = &greaterOf(e, l);
      l = *slot;
    }
    if (g <= limit) g = 0;
    *slot = g;
    if (g == 0) return;
    slot = &lesserOf(e, g);
    g = *slot;
  }
}

}  // namespace lzx
