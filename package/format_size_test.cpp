/*
 * Checks formatSize on both sides of the points where a comma appears, on zeros inside groups, and
 * on the largest 32-bit value, which gives the longest text.
 */
#include "package/format_size.h"

#include <gtest/gtest.h>

TEST(FormatSize, GroupsOfThreeDigitsWithCommas) {
  struct Case { uint32_t value; const char* text; } cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {1001, "1,001"},
      {12345, "12,345"},
      {999999, "999,999"},
      {1000000, "1,000,000"},
      {1000123, "1,000,123"},
      {4294967295u, "4,294,967,295"},
  };
  for (const Case& c : cases) {
    char text[16];
    formatSize(c.value, text);
    EXPECT_STREQ(text, c.text) << c.value;
  }
}
