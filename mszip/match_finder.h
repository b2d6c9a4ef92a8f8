// Finds earlier occurrences of the bytes at a window position: a 15-bit hash
// of the next three bytes selects a chain of earlier positions with the same
// hash, newest first. Positions are window offsets; 0 marks an empty entry.
#pragma once

#include <cstdint>

constexpr uint32_t windowHalf = 32768;
constexpr uint32_t windowSize = 2 * windowHalf;
constexpr uint32_t windowPadding = 8;  // lets word compares near the end stay inside the buffer
constexpr uint32_t hashSize = 32768;
constexpr uint32_t hashMask = hashSize - 1;
constexpr uint32_t hashShift = 5;
// Matches reach a full half window back, so a block can refer to any byte
// of the previous one; the candidate exactly that far back shares its chain
// link with the position being searched and ends the chain.
constexpr uint32_t maxMatchDistance = 32768;
constexpr uint32_t lastSearchPosition = 0xFFFD;  // no search at this position or above
constexpr uint32_t lazyMatchLimit = 32;          // no search when the pending match is this long
constexpr uint32_t maxChainCandidates = 4096;
constexpr uint32_t farMatchDistance = 4096;      // 3-byte matches further back are not worth it

struct MatchFinder {
  uint8_t* window;  // windowSize + windowPadding bytes
  uint16_t* heads;  // by hash
  uint16_t* links;  // by position modulo 32,768: the previous position with the same hash
  uint32_t hash;
};

inline uint32_t updateHash(uint32_t hash, uint8_t next) { return ((hash << hashShift) ^ next) & hashMask; }

// Enters `position` under the hash of its three bytes (`hash` must already
// cover them) and returns the newest earlier position with that hash.
inline uint32_t insertPosition(MatchFinder& finder, uint32_t position) {
  uint32_t previous = finder.heads[finder.hash];
  finder.links[position & hashMask] = static_cast<uint16_t>(previous);
  finder.heads[finder.hash] = static_cast<uint16_t>(position);
  return previous;
}

// Empties every hash head (chains are reached only through heads).
void clearMatchFinder(MatchFinder& finder);

// Moves every entry down by half a window after the window's second half
// has become its first; entries that fall off the front become empty.
void rebaseMatchFinder(MatchFinder& finder);

// The longest match for `position` among the chain starting at `candidate`,
// if longer than `bestSoFar`; at most `maxLength` bytes. Returns 0 when
// nothing longer was found.
uint32_t longestMatch(const MatchFinder& finder, uint32_t position, uint32_t candidate, uint32_t maxLength,
                      uint32_t bestSoFar, uint32_t* distance);
