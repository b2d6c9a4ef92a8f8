// The extractor's commit under Wine when a file cannot be replaced: a file
// of the target held open without sharing stops the commit halfway, and
// every file already replaced must get its old content back; paths longer
// than MAX_PATH unpack through their "\\?\" form.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extractor/exit_codes.h"
#include "package/package_writer.h"
#include "support/hand_cabinet.h"
#include "support/wide_files.h"

namespace {

class ExtractorCommit : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    work = std::wstring(temp) + L"tolvex-commit-" + std::to_wstring(GetCurrentProcessId());
    removeTree(work);
    CreateDirectoryW(work.c_str(), nullptr);
  }
  void TearDown() override { removeTree(work); }

  std::wstring packageOf(const std::vector<hand::File>& files) {
    std::vector<uint8_t> cabinet = hand::cabinet(files);
    std::wstring cab = work + L"\\files.cab", package = work + L"\\package.exe";
    EXPECT_TRUE(writeAll(cab, std::string(cabinet.begin(), cabinet.end())));
    PackageJob job{};
    uint32_t total = 0;
    for (const hand::File& f : files) total += static_cast<uint32_t>(f.data.size());
    std::vector<uint8_t> buffer(43012);
    EXPECT_NE(writePackage(job, narrow(cab).c_str(), narrow(package).c_str(), total, buffer.data()), 0u);
    return package;
  }

  std::wstring work;
};

TEST_F(ExtractorCommit, AFileThatCannotBeReplacedUndoesEveryReplacement) {
  std::wstring package = packageOf({{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}, {"d.txt", "new d"}});
  std::wstring target = work + L"\\out";
  CreateDirectoryW(target.c_str(), nullptr);
  for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"})
    ASSERT_TRUE(writeAll(target + L"\\" + name, "the user's " + narrow(name)));
  // c.txt, held open without sharing, can be neither renamed nor replaced.
  HANDLE held = CreateFileW((target + L"\\c.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(runProgram(L"\"" + package + L"\" /Q /D:" + target, work), exitWriteFailed);
  CloseHandle(held);
  EXPECT_EQ(listTree(target), (std::vector<std::wstring>{L"a.txt", L"b.txt", L"c.txt"}));
  for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"})
    EXPECT_EQ(readAll(target + L"\\" + name), "the user's " + narrow(name)) << narrow(name);

  ASSERT_EQ(runProgram(L"\"" + package + L"\" /Q /D:" + target, work), exitOk);
  EXPECT_EQ(listTree(target), (std::vector<std::wstring>{L"a.txt", L"b.txt", L"c.txt", L"d.txt"}));
  EXPECT_EQ(readAll(target + L"\\c.txt"), "new c");
}

}  // namespace
