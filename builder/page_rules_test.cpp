// The wizard's window-free rules, case by case.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "builder/page_rules.h"
#include "builder/shell_rules.h"

namespace {

// Only the fourth character from the end decides: "data.bin" has its dot there and stays,
// "archive.gz" has an 'e' there and grows, and the dot in the folder "x.y" does not count.
TEST(PageRules, NameCompletion) {
  struct Case {
    const char* name;
    const char* completed;
  } cases[] = {
      {"setup", "setup.exe"},       {"data.bin", "data.bin"},
      {"a.b", "a.b.exe"},           {"archive.gz", "archive.gz.exe"},
      {"kit.exe", "kit.exe"},       {"C:\\Out\\My kit", "C:\\Out\\My kit.exe"},
      {"abc", "abc.exe"},           {".exe", ".exe"},
      {"C:\\x.y\\pack", "C:\\x.y\\pack.exe"},
  };
  for (const Case& c : cases) {
    // The name is completed in place, so each case needs a writable copy with room to grow.
    char name[260];
    std::strcpy(name, c.name);
    // The result must be true exactly when the table's two names differ.
    EXPECT_EQ(completePackageName(name, sizeof name), std::strcmp(c.name, c.completed) != 0) << c.name;
    EXPECT_STREQ(name, c.completed);
  }
}

TEST(PageRules, NameCompletionStaysInsideTheField) {
  // 255 is the longest name that takes the extension uncut, as 255 + 4 = 259; 256 and 259 are both
  // cut to 255 first.
  for (size_t length : {255u, 256u, 259u}) {
    char name[260];
    std::memset(name, 'n', length);
    name[length] = '\0';
    EXPECT_TRUE(completePackageName(name, sizeof name));
    EXPECT_LE(std::strlen(name), 259u);
    EXPECT_EQ(std::string(name).substr(std::strlen(name) - 4), ".exe");
  }
}

TEST(PageRules, NextAndRemoveOption) {
  EXPECT_TRUE(filesNextAllowed(1, 1, false, 0));
  EXPECT_FALSE(filesNextAllowed(0, 3, false, 0));
  EXPECT_FALSE(filesNextAllowed(5, 0, false, 0));
  EXPECT_FALSE(filesNextAllowed(5, 2, true, 0));
  EXPECT_TRUE(filesNextAllowed(5, 2, true, 1));
  EXPECT_TRUE(removeOptionAllowed(1));
  EXPECT_FALSE(removeOptionAllowed(0));
}

// The argument is the rest of the line after the program name and blanks, with its own quotes and
// trailing blanks kept. An unclosed opening quote makes the whole line the program name, which
// leaves no argument.
TEST(ShellRules, CommandLineArgument) {
  struct Case {
    const char* commandLine;
    const char* argument;  // null: none
  } cases[] = {
      {"\"C:\\Program Files\\Tolvex\\Tolvex.exe\" C:\\Jobs\\My job.tlh", "C:\\Jobs\\My job.tlh"},
      {"Tolvex.exe   ", nullptr},
      {"Tolvex.exe", nullptr},
      {"\"C:\\Program Files\\Tolvex.exe C:\\a.tlh", nullptr},
      {"Tolvex.exe \"C:\\Jobs\\x.tlh\"", "\"C:\\Jobs\\x.tlh\""},
      {"Tolvex.exe  job.tlh  ", "job.tlh  "},
      {"\"Tolvex.exe\"job.tlh", "job.tlh"},
      {"\"\"", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const char* argument = commandLineArgument(c.commandLine);
    // Blanks alone after the program must give null, not an empty string.
    if (!c.argument) {
      EXPECT_EQ(argument, nullptr) << c.commandLine;
    } else {
      ASSERT_NE(argument, nullptr) << c.commandLine;
      EXPECT_STREQ(argument, c.argument);
    }
  }
}

// The upper limit is the screen size less 100, so 1024 gives 924 and 768 gives 668; negative
// positions become 0.
TEST(ShellRules, WindowPositionClamping) {
  struct Case {
    int32_t value, screen, expected;
  } cases[] = {
      {5000, 1024, 924}, {-40, 1024, 0}, {0, 1024, 0}, {924, 1024, 924},
      {923, 1024, 923},  {100, 768, 100}, {700, 768, 668},
  };
  for (const Case& c : cases)
    EXPECT_EQ(clampWindowCoordinate(c.value, c.screen), c.expected) << c.value << " on " << c.screen;
}

// Type 3 is REG_BINARY; one byte more or less than 280 is refused.
TEST(ShellRules, StartupValueMustBeBinaryOf280Bytes) {
  EXPECT_TRUE(startupValueUsable(3, 280));
  EXPECT_FALSE(startupValueUsable(3, 281));
  EXPECT_FALSE(startupValueUsable(3, 279));
  EXPECT_FALSE(startupValueUsable(1, 280));  // a string
  EXPECT_FALSE(startupValueUsable(4, 280));  // a number
}

}  // namespace
