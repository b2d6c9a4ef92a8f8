/*
 * Runs the path helpers over tables that pair each input with its expected result. The helpers
 * that edit in place get a fresh copy of the path in a local buffer, because string literals must
 * not be written to. A failing row prints its path, so it can be found without counting entries.
 */
#include "common/path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(FileNamePart, TakesTextAfterLastSeparatorOfAnyKind) {
  struct Case { const char* path; const char* name; } cases[] = {
      {"C:\\dir\\file.txt", "file.txt"},
      {"dir/sub/file", "file"},
      {"C:file.txt", "file.txt"},
      {"mixed\\a/b", "b"},
      {"plain", "plain"},
      {"trailing\\", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(fileNamePart(c.path), c.name) << c.path;
}

TEST(FolderPart, CutsAfterLastSlashKeepingIt) {
  struct Case { const char* path; const char* folder; } cases[] = {
      {"C:\\dir\\file.txt", "C:\\dir\\"},
      {"a/b/c", "a/b/"},
      {"C:file", ""},  // ':' is not a folder separator here
      {"file", ""},
      {"\\", "\\"},
  };
  for (const Case& c : cases) {
    char buffer[64];
    std::strcpy(buffer, c.path);
    folderPart(buffer);
    EXPECT_STREQ(buffer, c.folder) << c.path;
  }
}

TEST(AddBackslash, AppendsOnlyToNonEmptyPathsWithoutOneAndOnlyWhenItFits) {
  struct Case { const char* path; size_t size; const char* result; } cases[] = {
      {"C:\\dir", 64, "C:\\dir\\"},
      {"C:\\dir\\", 64, "C:\\dir\\"},
      {"a/b/", 64, "a/b/"},
      {"", 64, ""},
      {"abc", 4, "abc"},  // no room for the separator and the NUL
      {"abc", 5, "abc\\"},
  };
  // The size handed over is the row's own, while the real buffer holds 64 bytes. A row can
  // therefore claim a buffer of 4 and test the limit with room to spare.
  for (const Case& c : cases) {
    char buffer[64];
    std::strcpy(buffer, c.path);
    addBackslash(buffer, c.size);
    EXPECT_STREQ(buffer, c.result) << c.path << " in " << c.size;
  }
}
