// Package-merge: each symbol is a coin of its frequency at every level 1 to
// maxBits. Starting at the deepest level, pairs of the cheapest items are
// packaged and merged with the symbols of the next level up; choosing the
// 2n - 2 cheapest items at the top and following the packages down gives
// every symbol its length as the number of levels where it was chosen.
// Because a merge keeps the symbols in frequency order, the chosen symbols
// of a level are always its cheapest ones, so only a count per level is
// needed to find the lengths.
#include "mszip/huffman_code.h"

#include <algorithm>

void buildCodeLengths(const uint32_t* frequencies, uint32_t symbolCount, uint32_t maxBits, uint8_t* lengths,
                      HuffmanScratch& scratch) {
  uint32_t* sorted = scratch.sortedSymbols;
  uint32_t used = 0;
  for (uint32_t s = 0; s < symbolCount; ++s) {
    lengths[s] = 0;
    if (frequencies[s] != 0) sorted[used++] = s;
  }
  if (used < 2) {
    // One or no symbol in use: give two symbols one bit each.
    uint32_t first = used == 1 ? sorted[0] : 0;
    uint32_t second = first == 0 ? 1 : 0;
    lengths[first] = 1;
    lengths[second] = 1;
    return;
  }
  std::sort(sorted, sorted + used, [frequencies](uint32_t a, uint32_t b) {
    return frequencies[a] != frequencies[b] ? frequencies[a] < frequencies[b] : a < b;
  });

  // Level maxBits holds only the symbols; each level above merges the
  // symbols with the packages of the level below. levelSize[l] counts the
  // items of level l (1-based, level 1 at the top).
  uint32_t levelSize[16] = {};
  uint32_t* below = scratch.weights[0];
  uint32_t* current = scratch.weights[1];
  for (uint32_t i = 0; i < used; ++i) {
    below[i] = frequencies[sorted[i]];
    scratch.isLeaf[maxBits - 1][i] = 1;
  }
  levelSize[maxBits] = used;
  for (uint32_t level = maxBits - 1; level >= 1; --level) {
    uint32_t packages = levelSize[level + 1] / 2;
    uint8_t* leafFlags = scratch.isLeaf[level - 1];
    uint32_t leaf = 0, package = 0, out = 0;
    while (leaf < used || package < packages) {
      bool takeLeaf;
      if (leaf == used) {
        takeLeaf = false;
      } else if (package == packages) {
        takeLeaf = true;
      } else {
        takeLeaf = frequencies[sorted[leaf]] <= below[2 * package] + below[2 * package + 1];
      }
      if (takeLeaf) {
        current[out] = frequencies[sorted[leaf++]];
        leafFlags[out++] = 1;
      } else {
        current[out] = below[2 * package] + below[2 * package + 1];
        ++package;
        leafFlags[out++] = 0;
      }
    }
    levelSize[level] = out;
    std::swap(below, current);
  }

  // Follow the chosen items from the top level down.
  uint32_t chosen = 2 * used - 2;
  for (uint32_t level = 1; level <= maxBits && chosen != 0; ++level) {
    const uint8_t* leafFlags = scratch.isLeaf[level - 1];
    uint32_t leaves = 0;
    for (uint32_t i = 0; i < chosen; ++i) leaves += leafFlags[i];
    for (uint32_t i = 0; i < leaves; ++i) ++lengths[sorted[i]];
    chosen = 2 * (chosen - leaves);
  }
}

void assignCanonicalCodes(const uint8_t* lengths, uint32_t symbolCount, uint16_t* codes) {
  uint32_t lengthCount[16] = {};
  for (uint32_t s = 0; s < symbolCount; ++s) ++lengthCount[lengths[s]];
  lengthCount[0] = 0;
  uint32_t nextCode[16] = {};
  uint32_t code = 0;
  for (uint32_t bits = 1; bits < 16; ++bits) {
    code = (code + lengthCount[bits - 1]) << 1;
    nextCode[bits] = code;
  }
  for (uint32_t s = 0; s < symbolCount; ++s) {
    uint32_t length = lengths[s];
    if (length == 0) {
      codes[s] = 0;
      continue;
    }
    uint32_t value = nextCode[length]++;
    uint32_t reversed = 0;
    for (uint32_t i = 0; i < length; ++i) {
      reversed = (reversed << 1) | (value & 1u);
      value >>= 1;
    }
    codes[s] = static_cast<uint16_t>(reversed);
  }
}
