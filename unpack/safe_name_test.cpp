// Which cabinet names may be written below the target folder.
#include <gtest/gtest.h>

#include <string>

#include "unpack/safe_name.h"

namespace {

TEST(SafeName, AcceptsPlainRelativeNames) {
  for (const char* name : {"readme.txt", "a", "sub\\file.dat", "sub/dir/x", "conx.d", "concert.txt", "COM10",
                           "lpt.txt", "..a", "a..b", ".hidden", "\xc3\xa9t\xc3\xa9.txt"})
    EXPECT_TRUE(isSafeName(name)) << name;
}

TEST(SafeName, RefusesNamesThatLeaveOrBendTheTargetFolder) {
  for (const char* name :
       {"", "..", ".", "..\\evil.txt", "../evil.txt", "sub\\..\\..\\x", "\\abs.txt", "/abs.txt", "C:\\x.txt",
        "C:x.txt", "file.txt:stream", "a\\\\b", "dir\\", "trailing.", "trailing ", "... ", "CON", "con.txt",
        "sub\\NUL", "nul .txt", "Com1", "LPT9.log", "CONIN$", "a*b", "a?b", "a|b", "a<b", "a>b", "a\"b", "tab\tname",
        "\\\\server\\share\\x"})
    EXPECT_FALSE(isSafeName(name)) << name;
}

TEST(SafeName, WorksOnWideCharacters) {
  EXPECT_TRUE(isSafeName(u"\u00e9t\u00e9\\\u8868.txt"));
  EXPECT_FALSE(isSafeName(u"..\\evil.txt"));
  EXPECT_FALSE(isSafeName(u"\u8868:x"));
}

// Windows also opens COM and LPT devices for the superscript digits one
// to three; other superscripts are plain names.
TEST(SafeName, RefusesDevicesWithSuperscriptDigits) {
  for (const char16_t* name : {u"COM\u00b9", u"com\u00b2.txt", u"sub\\LPT\u00b3", u"lpt\u00b9 .log"})
    EXPECT_FALSE(isSafeName(name));
  EXPECT_FALSE(isSafeName(U"COM\u00b3"));
  EXPECT_FALSE(isSafeName("COM\xb9.txt")) << "Windows-1252 bytes";
  for (const char16_t* name : {u"COM\u2074", u"LPT\u00b9\u00b9", u"COM\u00b9x"}) EXPECT_TRUE(isSafeName(name));
}

// Each refusal says why, so that the writers and extract can tell the user.
TEST(SafeName, NamesTheReason) {
  const struct {
    const char* name;
    NameProblem problem;
  } cases[] = {
      {"sub\\\\x", nameEmptyPart}, {"/abs", nameEmptyPart},     {"a\\..\\b", nameDotPart},  {".", nameDotPart},
      {"x.", nameTrailingDot},  {"x ", nameTrailingDot},        {"aux.h", nameDevice},     {"d\\COM\xb2", nameDevice},
      {"what?.txt", nameBadCharacter}, {"a:b", nameBadCharacter}, {"new\nline", nameControlCharacter},
      {"esc\x1b", nameControlCharacter}, {"ok\\fine.txt", nameOk},
  };
  for (const auto& c : cases) EXPECT_EQ(nameProblem(c.name), c.problem) << c.name;
  EXPECT_EQ(nameProblem(std::string(255, 'a').c_str()), nameOk);
  EXPECT_EQ(nameProblem(("d\\" + std::string(256, 'a')).c_str()), nameTooLong);
}

}  // namespace
