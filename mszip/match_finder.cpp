// Hash-chain match search over the two-block window.
#include "mszip/match_finder.h"

#include <cstring>

namespace {

uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Number of equal bytes at a and b, at most `limit`.
uint32_t matchingBytes(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t n = 0;
  while (n + 8 <= limit) {
    uint64_t diff = load64(a + n) ^ load64(b + n);
    if (diff != 0) {
      // The window is read as little-endian words on every supported target.
      return n + static_cast<uint32_t>(__builtin_ctzll(diff) >> 3);
    }
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

void clearMatchFinder(MatchFinder& finder) { std::memset(finder.heads, 0, hashSize * sizeof finder.heads[0]); }

void rebaseMatchFinder(MatchFinder& finder) {
  for (uint32_t i = 0; i < hashSize; ++i) {
    uint32_t h = finder.heads[i];
    finder.heads[i] = static_cast<uint16_t>(h >= windowHalf ? h - windowHalf : 0);
    uint32_t l = finder.links[i];
    finder.links[i] = static_cast<uint16_t>(l >= windowHalf ? l - windowHalf : 0);
  }
}

uint32_t longestMatch(const MatchFinder& finder, uint32_t position, uint32_t candidate, uint32_t maxLength,
                      uint32_t bestSoFar, uint32_t* distance) {
  const uint8_t* window = finder.window;
  const uint8_t* here = window + position;
  uint32_t lowest = position - maxMatchDistance;
  uint32_t best = bestSoFar;
  uint32_t bestDistance = 0;
  if (best >= maxLength) return 0;
  // A candidate can only be longer if it agrees on the two bytes ending at
  // the current best length, and on the first two; checking those first
  // skips most candidates cheaply.
  uint16_t hereEnd = load16(here + best - 1);
  const uint16_t hereStart = load16(here);
  // Position 0 doubles as the empty entry, so it is never a candidate.
  for (uint32_t chain = maxChainCandidates; candidate >= lowest && candidate != 0 && candidate < position;
       --chain) {
    const uint8_t* there = window + candidate;
    if (load16(there + best - 1) == hereEnd && load16(there) == hereStart) {
      uint32_t length = matchingBytes(there, here, maxLength);
      if (length > best) {
        best = length;
        bestDistance = position - candidate;
        if (length >= maxLength) break;
        hereEnd = load16(here + best - 1);
      }
    }
    if (chain == 1 || candidate == lowest) break;
    candidate = finder.links[candidate & hashMask];
  }
  if (bestDistance == 0) return 0;
  *distance = bestDistance;
  return best;
}
