// Cutting the copy target in the middle of its path, measured in a font
// where every character is as wide as its position in a small table says.
#include <gtest/gtest.h>

#include "setup/path_ellipsis.h"

namespace {
// Narrow 'i' and '.', wide 'W', everything else 2 units.
int measure(const std::string& text) {
  int width = 0;
  for (char c : text) width += (c == 'i' || c == '.') ? 1 : (c == 'W' ? 4 : 2);
  return width;
}
}  // namespace

TEST(PathEllipsis, CutsTheMiddleAndKeepsTheLastPart) {
  const std::string text = "Copy files to C:\\Program Files\\Tolvex 1.10";
  struct Case {
    int width;
    std::string expected;
  } cases[] = {
      {measure(text), text},                     // fits exactly
      {1000, text},
      {measure(text) - 1, "Copy files to C:\\Program Fil...\\Tolvex 1.10"},
      {measure("Copy...\\Tolvex 1.10"), "Copy...\\Tolvex 1.10"},
      {measure("C...\\Tolvex 1.10"), "C...\\Tolvex 1.10"},
      {measure("...\\Tolvex 1.10"), "...\\Tolvex 1.10"},
      {5, "...\\Tolvex 1.10"},                   // nothing fits: the last part stays whole
  };
  for (const Case& c : cases) {
    std::string shortened = shortenPathInMiddle(text, c.width, measure);
    EXPECT_EQ(shortened, c.expected) << c.width;
    if (shortened != "...\\Tolvex 1.10") {
      EXPECT_LE(measure(shortened), c.width);
    }
  }
}

TEST(PathEllipsis, WidthsThatAreNotPerCharacterAreMeasuredWhole) {
  // The narrow dots let a longer head fit after a wide character is dropped.
  const std::string text = "ab\\WWWW\\end";
  std::string shortened = shortenPathInMiddle(text, measure("ab\\WW...\\end"), measure);
  EXPECT_EQ(shortened, "ab\\WW...\\end");
}

TEST(PathEllipsis, ATextWithoutSeparatorLosesItsEnd) {
  EXPECT_EQ(shortenPathInMiddle("abcdefgh", measure("abc..."), measure), "abc...");
}
