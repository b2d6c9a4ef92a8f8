// Stored names and texts reach the terminal escaped when they hold control
// characters or bytes that are not UTF-8, and unchanged otherwise.
#include "cli/printable_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintableText, ControlCharactersAreEscapedAndOtherTextsKept) {
  const struct {
    std::string stored;
    std::string printed;
  } cases[] = {
      {"readme.txt", "readme.txt"},
      {"app\\bin\\tool.dll", "app\\bin\\tool.dll"},
      {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\xA6.txt", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\xA6.txt"},
      {"a\x1B]0;pwned\x07\x1B[2Jb.txt", "\"a\\033]0;pwned\\a\\033[2Jb.txt\""},
      {"tab\there\r\n", "\"tab\\there\\r\\n\""},
      {"del\x7F", "\"del\\177\""},
      // C1 controls (U+009B is CSI on many terminals), bytes that are not
      // UTF-8, overlong forms and surrogates: each byte in octal.
      {"c1\xC2\x9B" "2J", "\"c1\\302\\2332J\""},
      {"caf\xE9.txt", "\"caf\\351.txt\""},
      {"over\xC0\xAF", "\"over\\300\\257\""},
      {"sur\xED\xA0\x80", "\"sur\\355\\240\\200\""},
      // Once quoted, " and \ are escaped, so a quoted text is always the
      // escaped form.
      {"dir\\a\x01", "\"dir\\\\a\\001\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(printableText(c.stored), c.printed) << c.stored;
}

TEST(PrintableText, QuotedTextIsAlwaysQuoted) {
  EXPECT_EQ(quotedText("sub\\second.cab"), "\"sub\\second.cab\"");
  EXPECT_EQ(quotedText("a\x1B[2J"), "\"a\\033[2J\"");
}

}  // namespace
