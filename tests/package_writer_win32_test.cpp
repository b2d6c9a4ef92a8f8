// writePackage under Wine, from a program that carries "BIN" 110; the
// package is read back with the test's own parser.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "package/package_writer.h"
#include "support/package_probe.h"

namespace {

// The process ID keeps parallel runs apart, but the tests in one process share this folder. A
// failed CreateDirectoryA because it already exists is therefore ignored, and each test uses its
// own file names. The result ends in a backslash so that names can be appended directly.
std::string tempFolder() {
  char path[MAX_PATH];
  GetTempPathA(MAX_PATH, path);
  std::string folder = std::string(path) + "tolvex-writer-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

// An empty vector still creates a file, of length zero. The assertion ends only this helper, not
// the test that called it.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A file that cannot be opened reads as empty, so a caller cannot tell it from a file of length
// zero.
std::vector<uint8_t> readBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  // An int, because fgetc returns either a byte value or EOF; in a char, a 0xFF byte could be
  // taken for the end.
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return bytes;
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The resource is 43,008 scrambled bytes followed by a 4-byte value that unscramble takes. The
// work is done on a copy, because unscramble changes its buffer in place and resource memory is
// not for writing.
std::vector<uint8_t> plainExtractorFromOwnResource() {
  HRSRC info = FindResourceA(nullptr, MAKEINTRESOURCEA(110), "BIN");
  const uint8_t* res = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, info)));
  std::vector<uint8_t> image(res, res + 43008);
  probe::unscramble(image.data(), image.size(), probe::le32(res + 43008));
  return image;
}

// Fields not set here stay zero, which is why the package is expected to report removeAfterRun as
// 0. The password is filled in only so that the test can search the package for it.
PackageJob sampleJob() {
  PackageJob job{};
  lstrcpyA(job.caption, "Writer test");
  lstrcpyA(job.infoText, "Two\r\nlines");
  lstrcpyA(job.extractPath, "<TempDir>\\writer");
  lstrcpyA(job.command, "setup.exe");
  lstrcpyA(job.password, "not in the package");
  job.encrypt = 1;
  return job;
}

}  // namespace

TEST(WritePackage, WritesImageCrcBlockAndCabinetAndDeletesTheTemporaryCabinet) {
  std::string folder = tempFolder();
  std::string cab = folder + "mrv1.tmp", pkg = folder + "out.exe";
  // More than two copy pieces of 43,008 bytes, ending in a partial one.
  std::vector<uint8_t> cabinet(100000);
  // The i >> 9 term keeps the pattern from repeating every 256 bytes. The copy pieces thus start
  // differently (offset 0 holds 0, offset 43,008 holds 84, offset 86,016 holds 168), so a repeated
  // or swapped piece shows up in the comparison.
  for (size_t i = 0; i < cabinet.size(); ++i) cabinet[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  writeBytes(cab, cabinet);

  std::vector<uint8_t> buffer(43012);
  PackageJob job = sampleJob();
  // 4242 is deliberately unrelated to the cabinet's 100,000 bytes: it must come back unchanged as
  // the configuration's totalSize.
  uint32_t size = writePackage(job, cab.c_str(), pkg.c_str(), 4242, buffer.data());

  std::vector<uint8_t> file = readBytes(pkg);
  ASSERT_EQ(size, file.size());
  probe::Package read = probe::readPackage(file);
  ASSERT_TRUE(read.valid);
  EXPECT_EQ(read.image, plainExtractorFromOwnResource());
  EXPECT_EQ(read.storedImageCrc, probe::bitwiseCrc32(read.image.data(), read.image.size()));
  EXPECT_TRUE(read.config.crcOk);
  EXPECT_EQ(read.config.totalSize, 4242u);
  EXPECT_EQ(read.config.caption, "Writer test");
  EXPECT_EQ(read.config.infoText, "Two\r\nlines");
  EXPECT_EQ(read.config.extractPath, "<TempDir>\\writer");
  EXPECT_EQ(read.config.command, "setup.exe");
  EXPECT_EQ(read.config.encrypted, 1);
  EXPECT_EQ(read.config.removeAfterRun, 0);
  // The cabinet must be copied byte for byte although the job has encrypt set; here that field
  // only ends up as a flag in the configuration.
  EXPECT_EQ(read.cabinet, cabinet);
  EXPECT_EQ(std::string(file.begin(), file.end()).find("not in the package"), std::string::npos);
  EXPECT_FALSE(exists(cab));
  DeleteFileA(pkg.c_str());
  // RemoveDirectoryA removes only an empty folder, so every file has to be gone first.
  RemoveDirectoryA(folder.c_str());
}

TEST(WritePackage, EmptyCabinetAndEmptyStringsPutTheCabinetAt43034) {
  std::string folder = tempFolder();
  std::string cab = folder + "mrv2.tmp", pkg = folder + "empty.exe";
  writeBytes(cab, {});
  std::vector<uint8_t> buffer(43012);
  PackageJob job{};
  // With no cabinet bytes, the returned package size equals the cabinet's offset: 43,034, which is
  // 26 bytes past the 43,008-byte image.
  EXPECT_EQ(writePackage(job, cab.c_str(), pkg.c_str(), 0, buffer.data()), 43034u);
  DeleteFileA(pkg.c_str());
  RemoveDirectoryA(folder.c_str());
}

TEST(WritePackage, MissingCabinetFailsAndTouchesNothing) {
  std::string folder = tempFolder();
  std::string pkg = folder + "kept.exe";
  // The package exists beforehand, so this also checks the order of work: the missing cabinet has
  // to be noticed before an existing package is truncated.
  writeBytes(pkg, {1, 2, 3});
  std::vector<uint8_t> buffer(43012);
  PackageJob job{};
  EXPECT_EQ(writePackage(job, (folder + "missing.tmp").c_str(), pkg.c_str(), 0, buffer.data()), 0u);
  EXPECT_EQ(readBytes(pkg), (std::vector<uint8_t>{1, 2, 3}));
  DeleteFileA(pkg.c_str());
  RemoveDirectoryA(folder.c_str());
}

TEST(WritePackage, UncreatablePackageFailsAndKeepsTheCabinet) {
  std::string folder = tempFolder();
  std::string cab = folder + "mrv3.tmp";
  writeBytes(cab, {9, 9, 9});
  std::vector<uint8_t> buffer(43012);
  PackageJob job{};
  std::string pkg = folder + "no such folder\\out.exe";
  EXPECT_EQ(writePackage(job, cab.c_str(), pkg.c_str(), 0, buffer.data()), 0u);
  // Only a successful run uses up the cabinet in this file's tests; here it must survive, so the
  // test deletes it itself.
  EXPECT_TRUE(exists(cab));
  DeleteFileA(cab.c_str());
  RemoveDirectoryA(folder.c_str());
}

TEST(WritePackage, CabinetHeldOpenByAnotherProgramIsRefused) {
  std::string folder = tempFolder();
  std::string cab = folder + "mrv4.tmp", pkg = folder + "locked.exe";
  writeBytes(cab, {1});
  // Share mode 0 refuses every other open of the file, even from this same process, so no second
  // program is needed.
  HANDLE holder = CreateFileA(cab.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  std::vector<uint8_t> buffer(43012);
  PackageJob job{};
  EXPECT_EQ(writePackage(job, cab.c_str(), pkg.c_str(), 0, buffer.data()), 0u);
  EXPECT_FALSE(exists(pkg));
  // The handle has to be closed before the deletion, which its share mode would otherwise block.
  CloseHandle(holder);
  DeleteFileA(cab.c_str());
  RemoveDirectoryA(folder.c_str());
}
