// The files a run stages are its own: a name that is taken (a user's file,
// a link, a folder) is never opened, followed or replaced, and only files
// the run staged are removed or renamed.
#include "cli/staged_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/file_callbacks.h"

namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read back at once.
void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Gives each test a fresh folder with one file the run did not stage, victim.txt, whose contents
// show whether anything touched it. `folder` ends in '/', as createStagedFileIn needs it and so
// that names can simply be appended.
class StagedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tolvex-staged.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = std::string(pattern) + "/";
    put(folder + "victim.txt", "the user's");
  }
  void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0); }
  std::string folder;
};

// Tries four kinds of taken name: a file, a link to a file, a link to nothing and a folder. Each
// must fail with -1 and stay off the staged list, since a listed name could later be removed as
// the run's own.
TEST_F(StagedFiles, ATakenNameIsNeitherOpenedNorFollowed) {
  put(folder + "file.tmp", "mine");
  ASSERT_EQ(symlink((folder + "victim.txt").c_str(), (folder + "link.tmp").c_str()), 0);
  ASSERT_EQ(symlink((folder + "made-through-link").c_str(), (folder + "dangling.tmp").c_str()), 0);
  ASSERT_EQ(mkdir((folder + "folder.tmp").c_str(), 0700), 0);
  for (const char* name : {"file.tmp", "link.tmp", "dangling.tmp", "folder.tmp"}) {
    int detail = 0;
    EXPECT_EQ(createStagedFileAt((folder + name).c_str(), &detail), -1) << name;
    EXPECT_FALSE(isStagedFile((folder + name).c_str())) << name;
  }
  EXPECT_EQ(contents(folder + "file.tmp"), "mine");
  EXPECT_EQ(contents(folder + "victim.txt"), "the user's");
  // A create that followed the dangling link would have made its target.
  EXPECT_EQ(access((folder + "made-through-link").c_str(), F_OK), -1);
  EXPECT_EQ(cliPathKind((folder + "link.tmp").c_str()), pathLink);
}

TEST_F(StagedFiles, OnlyStagedFilesAreRemovedOrRenamed) {
  int detail = 0;
  EXPECT_FALSE(removeStagedFile((folder + "victim.txt").c_str(), &detail));
  // Starts at 9 so that the 0 expected below can only come from renameStagedFiles.
  size_t failed = 9;
  EXPECT_FALSE(renameStagedFiles({StagedMove{folder + "victim.txt", folder + "out.cab"}}, &failed, &detail));
  EXPECT_EQ(failed, 0u);
  EXPECT_EQ(contents(folder + "victim.txt"), "the user's");
  EXPECT_EQ(access((folder + "out.cab").c_str(), F_OK), -1);

  std::string staged;
  CabinetHandle handle = createStagedFileIn(folder, true, &staged, &detail);
  ASSERT_NE(handle, -1) << detail;
  // The handle is written and closed before the rename, and the three bytes are looked for again
  // under the new name.
  EXPECT_EQ(cliWriteFn(handle, "new", 3, &detail, nullptr), 3);
  EXPECT_EQ(cliCloseFn(handle, &detail, nullptr), 0);
  EXPECT_EQ(staged.compare(0, folder.size(), folder), 0) << staged;
  EXPECT_TRUE(isStagedFile(staged.c_str()));
  struct stat st {};
  ASSERT_EQ(stat(staged.c_str(), &st), 0);
  // The file was asked for as private, so only its owner may read and write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The rename takes the old name off the list and does not add the new one, which is why both
  // checks below expect false.
  ASSERT_TRUE(renameStagedFiles({StagedMove{staged, folder + "out.cab"}}, &failed, &detail));
  EXPECT_EQ(contents(folder + "out.cab"), "new");
  // Once in place it is the user's: nothing of the run removes it.
  EXPECT_FALSE(isStagedFile(staged.c_str()));
  EXPECT_FALSE(removeStagedFile((folder + "out.cab").c_str(), &detail));
  EXPECT_EQ(contents(folder + "out.cab"), "new");

  // The other way out of the list: a file that is not private, removed while it is still staged.
  handle = createStagedFileIn(folder, false, &staged, &detail);
  ASSERT_NE(handle, -1);
  cliCloseFn(handle, &detail, nullptr);
  EXPECT_TRUE(removeStagedFile(staged.c_str(), &detail));
  EXPECT_EQ(access(staged.c_str(), F_OK), -1);
}

}  // namespace
