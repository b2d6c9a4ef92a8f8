// createFolderPath on the real file system: every missing folder from the
// left is made, drive roots and existing folders are passed over, and a
// file standing where a folder must go fails the walk.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "setup/install_steps.h"

const char programTitle[] = "Merivel Tolvex 1.10";

namespace {
bool isFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

TEST(CreateFolderPath, MakesEveryMissingFolderAndStopsAtAFileInTheWay) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string base = std::string(temp) + "tolvex folder path " + std::to_string(GetCurrentProcessId());

  std::string deep = base + "\\with spaces\\and more\\Tolvex 1.10";
  EXPECT_EQ(createFolderPath(deep.c_str()), 1);
  EXPECT_TRUE(isFolder(deep));
  EXPECT_EQ(createFolderPath((deep + "\\").c_str()), 1) << "an existing path is fine";
  EXPECT_EQ(createFolderPath("C:\\"), 1) << "a drive root is passed over";

  std::string file = base + "\\a file";
  HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  CloseHandle(handle);
  EXPECT_EQ(createFolderPath((file + "\\below").c_str()), 0);
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_FALSE(isFolder(file + "\\below"));

  DeleteFileA(file.c_str());
  RemoveDirectoryA(deep.c_str());
  RemoveDirectoryA((base + "\\with spaces\\and more").c_str());
  RemoveDirectoryA((base + "\\with spaces").c_str());
  RemoveDirectoryA(base.c_str());
}
