// A heap sort of an index array, for the readers: no allocation and no
// recursion, and n log n however hostile the records being ordered.
#pragma once

#include <cstdint>

// Sorts `index[0 .. count)` so that no element comes before one it is
// `before`.
template <typename Index, typename Before>
void sortIndexes(Index* index, uint32_t count, Before before) {
  auto siftDown = [&](uint32_t root, uint32_t end) {
    for (;;) {
      uint32_t child = 2 * root + 1;
      if (child >= end) return;
      if (child + 1 < end && before(index[child], index[child + 1])) ++child;
      if (!before(index[root], index[child])) return;
      Index t = index[root];
      index[root] = index[child];
      index[child] = t;
      root = child;
    }
  };
  for (uint32_t i = count / 2; i-- > 0;) siftDown(i, count);
  for (uint32_t end = count; end > 1; --end) {
    Index t = index[0];
    index[0] = index[end - 1];
    index[end - 1] = t;
    siftDown(0, end - 1);
  }
}
