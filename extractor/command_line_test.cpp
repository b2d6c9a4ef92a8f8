// The package's switches as a command line gives them.
#include <gtest/gtest.h>

#include "extractor/command_line.h"

namespace {

// Feeds whole command lines, program name included, to parseCommandLine and compares the four
// flags and one text for each row. The rows cover quoted and unquoted folders, lower-case letters,
// and arguments that are refused. A new case needs only a new row.
struct Case {
  const wchar_t* line;
  bool help, quiet, extractOnly, bad;
  const wchar_t* folder;  // or, when bad, the argument refused
};

// Switches read before a refusal keep their effect, so "/Q /Z" expects both quiet and bad. An
// unquoted folder runs on to the next switch, and its trailing spaces are dropped.
TEST(CommandLine, SwitchesAndFolders) {
  const Case cases[] = {
      {L"package.exe", false, false, false, false, L""},
      {L"\"C:\\My Downloads\\package.exe\"", false, false, false, false, L""},
      {L"package.exe /?", true, false, false, false, L""},
      {L"package.exe /q /x", false, true, true, false, L""},
      {L"package.exe /Q /D:C:\\Target", false, true, false, false, L"C:\\Target"},
      {L"package.exe /D:C:\\Program Files\\My App /Q", false, true, false, false, L"C:\\Program Files\\My App"},
      {L"package.exe /D:\"C:\\Program Files\\My App\" /X", false, false, true, false, L"C:\\Program Files\\My App"},
      {L"package.exe \"/D:C:\\a b\" /Q", false, true, false, false, L"C:\\a b"},
      {L"package.exe /d:relative\\dir   ", false, false, false, false, L"relative\\dir"},
      {L"package.exe /D:", false, false, false, true, L"/D:"},
      {L"package.exe /Q /Z", false, true, false, true, L"/Z"},
      {L"package.exe /Quiet", false, false, false, true, L"/Quiet"},
      {L"package.exe extra words", false, false, false, true, L"extra"},
  };
  for (const Case& c : cases) {
    // Left unset because parseCommandLine resets the flags and empties both texts itself.
    Options o;
    parseCommandLine(c.line, &o);
    EXPECT_EQ(o.help, c.help) << c.line;
    EXPECT_EQ(o.quiet, c.quiet) << c.line;
    EXPECT_EQ(o.extractOnly, c.extractOnly) << c.line;
    EXPECT_EQ(o.bad, c.bad) << c.line;
    EXPECT_STREQ(c.bad ? o.badArgument : o.folder, c.folder) << c.line;
  }
}

}  // namespace
