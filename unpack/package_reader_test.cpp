// The package reader against packages laid out in the test: sound ones,
// and every kind of damage it must refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "package/crc32.h"
#include "package/package_config.h"
#include "package/scrambler.h"
#include "unpack/package_reader.h"

namespace {

PackageJob jobWith(const char* caption, const char* info, const char* path, const char* command) {
  PackageJob job{};
  std::strncpy(job.caption, caption, sizeof job.caption - 1);
  std::strncpy(job.infoText, info, sizeof job.infoText - 1);
  std::strncpy(job.extractPath, path, sizeof job.extractPath - 1);
  std::strncpy(job.command, command, sizeof job.command - 1);
  return job;
}

std::vector<uint8_t> packageOf(const PackageJob& job, const std::string& cabinet, uint32_t seed = 0x1234) {
  std::vector<uint8_t> file(43012);
  for (size_t i = 0; i < 43008; ++i) file[i] = static_cast<uint8_t>(i * 7);
  uint32_t crc = crc32(file.data(), 43008);
  for (int i = 0; i < 4; ++i) file[43008 + i] = static_cast<uint8_t>(crc >> (8 * i));
  uint8_t block[packageConfigMaxSize];
  uint32_t size = buildPackageConfig(job, 4321, seed, block);
  file.insert(file.end(), block, block + size);
  file.insert(file.end(), cabinet.begin(), cabinet.end());
  return file;
}

PackageStatus read(const std::vector<uint8_t>& file, PackageInfo* info) {
  MemorySource memory{file.data(), static_cast<uint32_t>(file.size())};
  return readPackage(makeMemorySource(memory), info);
}

TEST(PackageReader, DecodesEverySettingAndFindsTheCabinet) {
  PackageJob job = jobWith("My caption", "Some info", "<TempDir>\\app", "setup.exe /s");
  job.encrypt = 1;
  job.removeAfterRun = 1;
  std::vector<uint8_t> file = packageOf(job, "MSCF-and-more");
  PackageInfo info;
  ASSERT_EQ(read(file, &info), packageOk);
  EXPECT_STREQ(info.caption, "My caption");
  EXPECT_STREQ(info.infoText, "Some info");
  EXPECT_STREQ(info.extractPath, "<TempDir>\\app");
  EXPECT_STREQ(info.command, "setup.exe /s");
  EXPECT_EQ(info.totalSize, 4321u);
  EXPECT_EQ(info.encrypted, 1);
  EXPECT_EQ(info.removeAfterRun, 1);
  EXPECT_EQ(info.cabinetOffset, 43012u + 22 + 10 + 9 + 13 + 12);
  EXPECT_EQ(info.cabinetAvailable, 13u);
  EXPECT_EQ(std::memcmp(&file[info.cabinetOffset], "MSCF", 4), 0);
}

TEST(PackageReader, EmptyAndWidestStrings) {
  PackageInfo info;
  ASSERT_EQ(read(packageOf(PackageJob{}, ""), &info), packageOk);
  EXPECT_EQ(info.cabinetOffset, 43034u);
  EXPECT_STREQ(info.caption, "");
  EXPECT_EQ(info.encrypted, 0);

  std::string c(127, 'c'), i(255, 'i'), p(259, 'p'), m(259, 'm');
  ASSERT_EQ(read(packageOf(jobWith(c.c_str(), i.c_str(), p.c_str(), m.c_str()), "x"), &info), packageOk);
  EXPECT_EQ(std::string(info.caption), c);
  EXPECT_EQ(std::string(info.infoText), i);
  EXPECT_EQ(std::string(info.extractPath), p);
  EXPECT_EQ(std::string(info.command), m);
  EXPECT_EQ(info.cabinetOffset, 43012u + 922);
}

TEST(PackageReader, RefusesEveryDamagedByteOfImageCrcAndBlock) {
  std::vector<uint8_t> sound = packageOf(jobWith("cap", "info", "path", "cmd"), "cabinet");
  PackageInfo info;
  ASSERT_EQ(read(sound, &info), packageOk);
  uint32_t blockEnd = info.cabinetOffset;
  // A sample of image bytes, and every byte from the image CRC to the end of the block.
  std::vector<uint32_t> positions = {0, 1, 4096, 43007};
  for (uint32_t at = 43008; at < blockEnd; ++at) positions.push_back(at);
  for (uint32_t at : positions) {
    std::vector<uint8_t> file = sound;
    file[at] ^= 0x10;
    PackageStatus expected = at < 43012 ? packageImageDamaged : packageConfigDamaged;
    EXPECT_EQ(read(file, &info), expected) << "byte " << at;
  }
  // The cabinet is not the package reader's business.
  std::vector<uint8_t> file = sound;
  file[blockEnd] ^= 1;
  EXPECT_EQ(read(file, &info), packageOk);
}

TEST(PackageReader, RefusesTruncatedFilesAndImpossibleLengths) {
  std::vector<uint8_t> sound = packageOf(jobWith("cap", "info", "path", "cmd"), "");
  PackageInfo info;
  for (size_t size : {size_t(0), size_t(43008), size_t(43033), sound.size() - 1}) {
    std::vector<uint8_t> file(sound.begin(), sound.begin() + size);
    EXPECT_NE(read(file, &info), packageOk) << size;
  }
  for (uint32_t length : {0u, 9u, 911u, 0xFFFFFFF0u}) {
    std::vector<uint8_t> file = sound;
    for (int i = 0; i < 4; ++i) file[43012 + i] = static_cast<uint8_t>(length >> (8 * i));
    EXPECT_EQ(read(file, &info), packageConfigDamaged) << length;
  }
}

// A block whose CRC is right but whose content is not laid out as strings
// and two flags (a writer bug or a forged block) is refused too.
TEST(PackageReader, RefusesBlocksWithSoundCrcButWrongLayout) {
  struct Case {
    const char* what;
    std::vector<uint8_t> body;  // the bytes after the total size, unscrambled
  };
  std::vector<Case> cases = {
      {"no room for the flags", {'a', 0, 0, 0, 'b', 0}},
      {"a string without its NUL", {0, 0, 0, 'b', 'b', 'b'}},
      {"one byte after the flags", {0, 0, 0, 0, 1, 0, 7}},
      {"caption wider than its field", {}},
  };
  cases[3].body.assign(128, 'c');
  cases[3].body.insert(cases[3].body.end(), {0, 0, 0, 0, 0, 0});
  for (const Case& c : cases) {
    std::vector<uint8_t> file(43012, 0);
    uint32_t crc = crc32(file.data(), 43008);
    for (int i = 0; i < 4; ++i) file[43008 + i] = static_cast<uint8_t>(crc >> (8 * i));
    std::vector<uint8_t> block(12, 0);
    block.insert(block.end(), c.body.begin(), c.body.end());
    uint32_t length = static_cast<uint32_t>(block.size() - 8);
    for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(length >> (8 * i));
    block[4] = 0x55;
    scramble(block.data() + 8, length, 0x55);
    uint32_t blockCrc = crc32(block.data(), block.size());
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(blockCrc >> (8 * i)));
    file.insert(file.end(), block.begin(), block.end());
    PackageInfo info;
    EXPECT_EQ(read(file, &info), packageConfigDamaged) << c.what;
  }
}

}  // namespace
