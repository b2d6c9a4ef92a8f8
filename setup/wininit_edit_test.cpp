// The "[Rename]" entries of WININIT.INI: created, appended, and added to a
// file that holds other sections without losing any of its lines.
#include <gtest/gtest.h>

#include "setup/wininit_edit.h"

// Feeds addRenameEntry the text of an existing file and compares the returned text byte for byte
// with the expected one. The table also checks unchangedBytes, the length of a leading part that
// the edit left as it was. The second test passes each result back in, so that the new section is
// found again.
TEST(WininitEdit, AddsEntriesAndKeepsEveryLine) {
  struct Case {
    const char* name;
    std::string existing;
    const char* left;
    // A new last line gets a line end only when the [Rename] section already closed with one; a
    // section newly added after "[boot]" ends without.
    std::string expected;
  } cases[] = {
      {"empty file", "", "NUL", "[Rename]\r\nNUL=C:\\PROGRA~1\\TOLVEX~1.10\\uninst.exe"},
      {"header only", "[Rename]", "DIRNUL", "[Rename]\r\nDIRNUL=C:\\PROGRA~1\\TOLVEX~1.10\\uninst.exe"},
      {"earlier entries", "[Rename]\r\nNUL=C:\\A.TXT", "NUL",
       "[Rename]\r\nNUL=C:\\A.TXT\r\nNUL=C:\\PROGRA~1\\TOLVEX~1.10\\uninst.exe"},
      {"header in another case", "[rename]\r\nNUL=C:\\A.TXT", "NUL",
       "[rename]\r\nNUL=C:\\A.TXT\r\nNUL=C:\\PROGRA~1\\TOLVEX~1.10\\uninst.exe"},
      {"section ending in a line end", "[Rename]\r\nNUL=C:\\A.TXT\r\n", "NUL",
       "[Rename]\r\nNUL=C:\\A.TXT\r\nNUL=C:\\PROGRA~1\\TOLVEX~1.10\\uninst.exe\r\n"},
      {"other sections only", "[boot]\r\nshell=explorer.exe\r\n", "NUL",
       "[boot]\r\nshell=explorer.exe\r\n[Rename]\r\nNUL=C:\\PROGRA~1\\TOLVEX~1.10\\uninst.exe"},
      {"other sections, no final line end", "; note\n[boot]\nshell=explorer.exe", "DIRNUL",
       "; note\n[boot]\nshell=explorer.exe\r\n[Rename]\r\nDIRNUL=C:\\PROGRA~1\\TOLVEX~1.10\\uninst.exe"},
      {"rename section followed by another", "[Rename]\r\nNUL=C:\\A.TXT\r\n\r\n[boot]\r\nx=1", "NUL",
       "[Rename]\r\nNUL=C:\\A.TXT\r\nNUL=C:\\PROGRA~1\\TOLVEX~1.10\\uninst.exe\r\n\r\n[boot]\r\nx=1"},
      {"rename section in the middle", "[boot]\r\nx=1\r\n  [RENAME]  \r\nNUL=C:\\A.TXT\r\n[386Enh]\r\ny=2\r\n", "NUL",
       "[boot]\r\nx=1\r\n  [RENAME]  \r\nNUL=C:\\A.TXT\r\nNUL=C:\\PROGRA~1\\TOLVEX~1.10\\uninst.exe\r\n[386Enh]\r\ny=2\r\n"},
      {"similar header is another section", "[Renamed]\r\nx=1", "NUL",
       "[Renamed]\r\nx=1\r\n[Rename]\r\nNUL=C:\\PROGRA~1\\TOLVEX~1.10\\uninst.exe"},
  };
  for (const Case& c : cases) {
    WininitEdit edit = addRenameEntry(c.existing, c.left, "C:\\PROGRA~1\\TOLVEX~1.10\\uninst.exe");
    EXPECT_EQ(edit.text, c.expected) << c.name;
    ASSERT_LE(edit.unchangedBytes, c.existing.size()) << c.name;
    // Checks only that the counted prefix is the same in both texts, so a smaller count passes
    // too. In "rename section followed by another" the texts agree for 24 bytes, so 24 passes and
    // 25 fails.
    EXPECT_EQ(edit.text.compare(0, edit.unchangedBytes, c.existing, 0, edit.unchangedBytes), 0) << c.name;
  }
}

TEST(WininitEdit, RepeatedEntriesStayInTheirSection) {
  std::string text = "[boot]\r\nx=1\r\n";
  text = addRenameEntry(text, "NUL", "C:\\A").text;
  // The first result has no final line end, so this call must put one before its own entry.
  text = addRenameEntry(text, "DIRNUL", "C:\\B").text;
  EXPECT_EQ(text, "[boot]\r\nx=1\r\n[Rename]\r\nNUL=C:\\A\r\nDIRNUL=C:\\B");
}
