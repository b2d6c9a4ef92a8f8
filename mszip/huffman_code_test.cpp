// Code lengths from the length-limited builder: within the limit, a
// complete prefix code (Kraft sum exactly 1), and optimal where the optimum
// is known.
#include "mszip/huffman_code.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Totals over one set of code lengths. The Kraft sum is kept in whole units of 2^-maxBits so that
// it can be compared exactly: a complete code gives exactly 2^maxBits units, or 32768 when maxBits
// is 15.
struct Check {
  uint64_t kraft;  // in units of 2^-maxBits
  uint32_t longest;
  uint64_t cost;
};

Check check(const std::vector<uint32_t>& frequencies, const std::vector<uint8_t>& lengths, uint32_t maxBits) {
  Check c{0, 0, 0};
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] == 0) continue;
    // A code of n bits takes up 2^(maxBits - n) units. At maxBits 15 two one-bit codes add 16384
    // each and already fill the whole code.
    c.kraft += uint64_t{1} << (maxBits - lengths[s]);
    if (lengths[s] > c.longest) c.longest = lengths[s];
    c.cost += uint64_t{frequencies[s]} * lengths[s];
  }
  return c;
}

}  // namespace

TEST(HuffmanCode, LengthsStayWithinTheLimitAndFormACompleteCode) {
  // Fibonacci weights make the deepest Huffman tree: 40 of them would need 39 bits without a
  // limit, so the limit really shapes the result. The 40th term, 102334155, still fits 32 bits.
  std::vector<uint32_t> fibonacci(286, 0);
  uint32_t a = 1, b = 1;
  for (size_t s = 0; s < 40; ++s) {
    fibonacci[s] = a;
    uint32_t next = a + b;
    a = b;
    b = next;
  }
  struct Case {
    const char* name;
    std::vector<uint32_t> frequencies;
    uint32_t maxBits;
  } cases[] = {
      {"fibonacci literals", fibonacci, 15},
      {"fibonacci code lengths", std::vector<uint32_t>(fibonacci.begin(), fibonacci.begin() + 19), 7},
      {"all equal", std::vector<uint32_t>(286, 5), 15},
      {"one used", {0, 0, 9, 0}, 15},
      {"none used", std::vector<uint32_t>(30, 0), 15},
      {"two used", {0, 3, 0, 0, 1000}, 15},
  };
  HuffmanScratch scratch;
  for (const Case& c : cases) {
    // 99 is above both limits used here, so an entry that the builder never wrote cannot pass as a
    // real length.
    std::vector<uint8_t> lengths(c.frequencies.size(), 99);
    buildCodeLengths(c.frequencies.data(), static_cast<uint32_t>(c.frequencies.size()), c.maxBits, lengths.data(),
                     scratch);
    Check result = check(c.frequencies, lengths, c.maxBits);
    EXPECT_LE(result.longest, c.maxBits) << c.name;
    EXPECT_EQ(result.kraft, uint64_t{1} << c.maxBits) << c.name;
    for (size_t s = 0; s < c.frequencies.size(); ++s) {
      // Only used symbols are checked, because unused ones may get a bit too: {0, 0, 9, 0} gives
      // one bit to symbol 2 and one to symbol 0.
      if (c.frequencies[s] != 0) {
        EXPECT_NE(lengths[s], 0) << c.name << " symbol " << s;
      }
    }
  }
}

TEST(HuffmanCode, LengthsAreOptimalForKnownCases) {
  struct Case {
    std::vector<uint32_t> frequencies;
    uint32_t maxBits;
    uint64_t cost;
  } cases[] = {
      {{1, 1, 2, 4}, 15, 1 * 3 + 1 * 3 + 2 * 2 + 4 * 1},
      {{1, 1, 2, 4}, 2, (1 + 1 + 2 + 4) * 2},
      {{10, 10, 10, 10, 10, 10, 10, 10}, 15, 80 * 3},
      // Unlimited, Fibonacci weights give lengths 1..n-1; at most 3 bits the
      // best is lengths 3,3,3,3,3,3,2: cost 3*(1+1+2+3+5+8)+2*13.
      {{1, 1, 2, 3, 5, 8, 13}, 3, 3 * (1 + 1 + 2 + 3 + 5 + 8) + 2 * 13},
  };
  HuffmanScratch scratch;
  for (const Case& c : cases) {
    std::vector<uint8_t> lengths(c.frequencies.size());
    buildCodeLengths(c.frequencies.data(), static_cast<uint32_t>(c.frequencies.size()), c.maxBits, lengths.data(),
                     scratch);
    // Costs are compared rather than lengths, since different sets of lengths can be equally
    // cheap. For {1, 1, 2, 4} the lengths 3, 3, 2, 1 cost 14; a limit of 2 bits forces 2
    // everywhere and costs 16.
    EXPECT_EQ(check(c.frequencies, lengths, c.maxBits).cost, c.cost);
  }
}
