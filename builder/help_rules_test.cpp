/*
 * Checks the context-to-anchor mapping, the built URLs and the stub test by comparing fixed inputs
 * with exact results.
 */
#include "builder/help_rules.h"

#include <gtest/gtest.h>

TEST(HelpRules, EachPageContextHasItsAnchorInTheManual) {
  EXPECT_STREQ(helpAnchor(2), "welcome");
  EXPECT_STREQ(helpAnchor(3), "files");
  EXPECT_STREQ(helpAnchor(4), "options");
  EXPECT_STREQ(helpAnchor(5), "summary");
  // A context without a page gives an empty string, not null.
  EXPECT_STREQ(helpAnchor(7), "");
}

// The third case needs '#' and '%' escaped, or the folder name would cut the URL short; its empty
// anchor leaves no trailing '#'.
TEST(HelpRules, ManualUrlIsBesideTheProgramWithItsAnchorAndEscapedPath) {
  struct Case { const char* program; const char* anchor; const char* url; } cases[] = {
      {"C:\\Tolvex\\Tolvex.exe", "files", "file:///C:/Tolvex/manual.html#files"},
      {"C:\\Program Files\\Tolvex\\Tolvex.exe", "summary", "file:///C:/Program%20Files/Tolvex/manual.html#summary"},
      {"D:\\a#b\\100%\\Tolvex.exe", "", "file:///D:/a%23b/100%25/manual.html"},
      {"C:\\\xE9t\xE9\\Tolvex.exe", "welcome", "file:///C:/%E9t%E9/manual.html#welcome"},
  };
  for (const Case& c : cases) EXPECT_EQ(manualUrl(c.program, c.anchor), c.url) << c.program;
}

// Upper case must match too, and an empty description counts as no stub.
TEST(HelpRules, OnlyTheStandInViewerCountsAsStub) {
  EXPECT_TRUE(isWinHelpStubDescription("Windows Winhlp32 Stub"));
  EXPECT_TRUE(isWinHelpStubDescription("WINHLP32 STUB"));
  EXPECT_FALSE(isWinHelpStubDescription("Windows Help Engine"));
  EXPECT_FALSE(isWinHelpStubDescription("Wine Help Viewer"));
  EXPECT_FALSE(isWinHelpStubDescription(""));
}
