// The setup program's naming and path rules, without Windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/install_paths.h"
#include "setup/install_tables.h"
#include "setup/setup_mode.h"

// Checks the text rules behind Setup: which file name turns it into the uninstaller, which files
// an uninstall may delete, and how paths, folder steps and registry commands are put together. The
// functions get literal strings and their results are compared as text, so the folders named here
// need not exist. Where a test loops over cases, the failing input is printed with the message.
TEST(SetupMode, UninstallsOnlyUnderTheNameUninstExe) {
  struct Case {
    const char* path;
    bool uninstall;
  } cases[] = {
      {"C:\\Program Files\\Tolvex 1.10\\uninst.exe", true},
      {"C:\\Program Files\\Tolvex 1.10\\UNINST.EXE", true},
      {"C:\\x\\UnInst.Exe", true},
      {"D:uninst.exe", true},
      {"/tmp/wine/uninst.exe", true},
      {"uninst.exe", true},
      {"C:\\Setup\\Setup.exe", false},
      {"C:\\Setup\\setup2.exe", false},
      {"C:\\Setup\\uninst.exe.bak", false},
      {"C:\\Setup\\uninst.ex", false},
      {"C:\\Setup\\xuninst.exe", false},
      {"C:\\uninst.exe\\Setup.exe", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isUninstallerPath(c.path), c.uninstall) << c.path;
}

// The whole name must match, in any case. removeProgramFiles skips what this check refuses, so a
// name wrongly accepted here, such as a user's "my job.tlh", would be deleted with the program.
TEST(InstalledFiles, UninstallDeletesOnlyTheProgramFilesAndItself) {
  for (const char* name : {"Tolvex.exe", "tolvex.EXE", "Tolvex.hlp", "TOLVEX.CNT", "Manual.HTML", "license.txt", "History.txt", "uninst.exe"})
    EXPECT_TRUE(isInstalledFileName(name)) << name;
  for (const char* name : {"History", "Tolvex.exe.bak", "setup.exe", "my job.tlh", "Tolvex.GID", ""})
    EXPECT_FALSE(isInstalledFileName(name)) << name;
}

TEST(JoinPath, OneSeparatorAndNoOverflow) {
  char out[16];
  EXPECT_TRUE(joinPath(out, sizeof out, "C:\\a b", "x.exe"));
  EXPECT_STREQ(out, "C:\\a b\\x.exe");
  EXPECT_TRUE(joinPath(out, sizeof out, "C:\\", "x.exe"));
  EXPECT_STREQ(out, "C:\\x.exe");
  // A '/' at the end counts as a separator too, so no '\' is added after it.
  EXPECT_TRUE(joinPath(out, sizeof out, "C:\\dir/", "y"));
  EXPECT_STREQ(out, "C:\\dir/y");
  // 15 characters and the NUL fit exactly; one more does not.
  EXPECT_TRUE(joinPath(out, sizeof out, "C:\\abcdef", "12345"));
  EXPECT_STREQ(out, "C:\\abcdef\\12345");
  // 9 characters of folder, a separator and 6 of name make 16, which leaves no room for the NUL in
  // out[16].
  EXPECT_FALSE(joinPath(out, sizeof out, "C:\\abcdef", "123456"));
  // A failed join clears the result of the call before it instead of leaving a cut path.
  EXPECT_STREQ(out, "");
}

// Parents come before children because CreateDirectoryA makes only the last folder of a path. A
// doubled separator adds no step of its own: "D:\x\\y" gives "D:", "D:\x" and then the whole path.
TEST(FolderCreation, EveryFolderFromTheLeft) {
  struct Case {
    const char* path;
    std::vector<std::string> steps;
  } cases[] = {
      {"C:\\Program Files\\Tolvex 1.10", {"C:", "C:\\Program Files", "C:\\Program Files\\Tolvex 1.10"}},
      {"C:\\Program Files\\Tolvex 1.10\\", {"C:", "C:\\Program Files", "C:\\Program Files\\Tolvex 1.10"}},
      {"D:\\x\\\\y", {"D:", "D:\\x", "D:\\x\\\\y"}},
      {"\\Tolvex", {"\\Tolvex"}},
      {"Tolvex", {"Tolvex"}},
  };
  for (const Case& c : cases) EXPECT_EQ(folderCreationSteps(c.path), c.steps) << c.path;
}

// The quotes keep a path with spaces together as one program name. The icon text goes without them
// and ends in the icon's index after a comma.
TEST(RegistryTexts, ProgramPathsAreQuotedAndTheArgumentIsNot) {
  EXPECT_EQ(uninstallCommand("C:\\Program Files\\Tolvex 1.10", "uninst.exe"),
            "\"C:\\Program Files\\Tolvex 1.10\\uninst.exe\"");
  EXPECT_EQ(historyFileOpenCommand("C:\\Program Files\\Tolvex 1.10"),
            "\"C:\\Program Files\\Tolvex 1.10\\Tolvex.exe\" %1");
  EXPECT_EQ(historyFileIcon("C:\\My Apps\\"), "C:\\My Apps\\Tolvex.exe,1");
}

// The root keeps its separator because "C:" alone means the current folder of that drive.
TEST(TrailingSeparator, RemovedExceptAtADriveRoot) {
  EXPECT_EQ(withoutTrailingSeparator("C:\\Tolvex\\"), "C:\\Tolvex");
  EXPECT_EQ(withoutTrailingSeparator("C:\\Tolvex"), "C:\\Tolvex");
  EXPECT_EQ(withoutTrailingSeparator("C:\\"), "C:\\");
}

// A root and a bare name have no parent and give an empty string.
TEST(ParentFolder, OneLevelUpEndingAtTheDriveRoot) {
  EXPECT_EQ(parentFolder("C:\\Program Files\\Tolvex 1.10"), "C:\\Program Files");
  EXPECT_EQ(parentFolder("C:\\Program Files\\Tolvex 1.10\\"), "C:\\Program Files");
  EXPECT_EQ(parentFolder("C:\\Program Files"), "C:\\");
  EXPECT_EQ(parentFolder("C:\\"), "");
  EXPECT_EQ(parentFolder("Tolvex"), "");
}
