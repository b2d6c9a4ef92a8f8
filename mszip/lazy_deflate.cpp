// The deflate stream of one MSZIP block, with lazy matching: a match found
// at one position is held back for one step, and if the next position has a
// longer match the held byte goes out as a literal instead.
#include "mszip/mszip_handle.h"

bool encodeMszipBlock(MszipCompressor& encoder, uint32_t length, uint8_t* output, uint32_t limit,
                      uint32_t* written) {
  MatchFinder& finder = encoder.finder;
  DeflateBlockState& deflate = encoder.deflate;
  BitWriter& writer = encoder.writer;
  const uint8_t* window = finder.window;
  const uint32_t start = windowHalf;
  const uint32_t end = windowHalf + length;

  writer.start(output, limit);
  writer.putBits('C', 8);
  writer.putBits('K', 8);

  finder.hash = updateHash(updateHash(0, window[start]), window[start + 1]);
  uint32_t blockStart = start;  // first input byte of the current deflate block
  uint32_t pendingLength = minMatchLength - 1;
  uint32_t pendingDistance = 0;
  bool pending = false;  // a byte (and maybe a match) at position - 1 waits
  uint32_t position = start;

  while (position < end) {
    uint32_t remaining = end - position;
    uint32_t matchLength = minMatchLength - 1;
    uint32_t matchDistance = 0;
    if (remaining >= minMatchLength) {
      finder.hash = updateHash(finder.hash, window[position + 2]);
      uint32_t candidate = insertPosition(finder, position);
      if (candidate != 0 && pendingLength < lazyMatchLimit && position < lastSearchPosition) {
        uint32_t maxLength = remaining < maxMatchLength ? remaining : maxMatchLength;
        uint32_t found = longestMatch(finder, position, candidate, maxLength, pendingLength, &matchDistance);
        if (found != 0 && !(found == minMatchLength && matchDistance > farMatchDistance)) {
          matchLength = found;
        }
      }
    }

    uint32_t covered;  // input covered by the tally after this step
    if (pendingLength >= minMatchLength && matchLength <= pendingLength) {
      tallyMatch(deflate, pendingLength, pendingDistance);
      covered = position - 1 + pendingLength;
      for (uint32_t p = position + 1; p < covered && end - p >= minMatchLength; ++p) {
        finder.hash = updateHash(finder.hash, window[p + 2]);
        insertPosition(finder, p);
      }
      position = covered;
      pending = false;
      pendingLength = minMatchLength - 1;
    } else {
      bool literalOut = pending;
      if (pending) tallyLiteral(deflate, window[position - 1]);
      covered = position;
      pending = true;
      pendingLength = matchLength;
      pendingDistance = matchDistance;
      ++position;
      if (!literalOut) continue;
    }
    if (deflateBlockShouldEnd(deflate, covered - blockStart)) {
      writeDeflateBlock(deflate, writer, window + blockStart, covered - blockStart, false);
      blockStart = covered;
    }
  }
  if (pending) tallyLiteral(deflate, window[position - 1]);
  writeDeflateBlock(deflate, writer, window + blockStart, end - blockStart, true);
  writer.alignToByte();
  *written = writer.position;
  return !writer.overflow;
}
