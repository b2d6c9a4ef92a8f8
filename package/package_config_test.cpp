// The configuration block, read back with the test's own parsing code.
#include "package/package_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "package/crc32.h"

namespace {

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// An independent unscrambler: the generator as the block's reader repeats it.
void unscramble(uint8_t* p, uint32_t n, uint32_t seed) {
  uint32_t state = seed;
  for (uint32_t i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    p[i] ^= static_cast<uint8_t>(state);
  }
}

// The block's fields after parsing. `length` counts only the scrambled part; `blockSize` adds the
// 12 bytes of length, seed and CRC around it.
struct Decoded {
  uint32_t length, seed, totalSize;
  std::string caption, infoText, extractPath, command;
  int encrypted, removeAfterRun;
  bool crcOk;
  uint32_t blockSize;
};

// Takes the block by value because unscrambling changes it in place, while the tests go on using
// their own copy.
Decoded decode(std::vector<uint8_t> block) {
  Decoded d{};
  d.length = le32(&block[0]);
  d.seed = le32(&block[4]);
  d.blockSize = 12 + d.length;
  // The CRC must be checked before unscrambling, as it was computed over the scrambled bytes.
  d.crcOk = crc32(block.data(), 8 + d.length) == le32(&block[8 + d.length]);
  unscramble(&block[8], d.length, d.seed);
  d.totalSize = le32(&block[8]);
  const char* s = reinterpret_cast<const char*>(&block[12]);
  // Each assignment copies up to the NUL, and the step of size + 1 moves past it to the next
  // string.
  d.caption = s;
  s += d.caption.size() + 1;
  d.infoText = s;
  s += d.infoText.size() + 1;
  d.extractPath = s;
  s += d.extractPath.size() + 1;
  d.command = s;
  s += d.command.size() + 1;
  d.encrypted = s[0];
  d.removeAfterRun = s[1];
  return d;
}

std::vector<uint8_t> build(const PackageJob& job, uint32_t total, uint32_t seed) {
  // The buffer has 64 spare bytes and a non-zero fill, so a missing terminator or flag is not
  // hidden by zeroed memory. The returned size then cuts the block to length.
  std::vector<uint8_t> out(packageConfigMaxSize + 64, 0xCC);
  uint32_t size = buildPackageConfig(job, total, seed, out.data());
  out.resize(size);
  return out;
}

}  // namespace

TEST(PackageConfig, EmptyStringsGiveTwentyTwoBytes) {
  PackageJob job{};
  std::vector<uint8_t> block = build(job, 0, 77);
  EXPECT_EQ(block.size(), 22u);
  // The stored length covers the total size, four NULs and two flags: 4 + 4 + 2 = 10.
  EXPECT_EQ(le32(&block[0]), 10u);
  // The cabinet can start no earlier than this: 43,012 bytes of image and CRC plus the smallest
  // block.
  EXPECT_EQ(packageConfigOffset + block.size(), 43034u);
}

TEST(PackageConfig, UnscramblingWithStoredSeedGivesBackEveryField) {
  PackageJob job{};
  std::strcpy(job.caption, "My Setup");
  std::strcpy(job.infoText, "Line one\r\nLine two");
  std::strcpy(job.extractPath, "<TempDir>\\setup");
  std::strcpy(job.command, "setup.exe /s");
  std::strcpy(job.password, "never stored");
  job.encrypt = 5;  // any non-zero value is stored as 1
  job.removeAfterRun = 1;
  std::vector<uint8_t> block = build(job, 123456789, 0xCAFE1234u);
  Decoded d = decode(block);
  EXPECT_TRUE(d.crcOk);
  EXPECT_EQ(d.seed, 0xCAFE1234u);
  EXPECT_EQ(d.totalSize, 123456789u);
  EXPECT_EQ(d.caption, job.caption);
  EXPECT_EQ(d.infoText, job.infoText);
  EXPECT_EQ(d.extractPath, job.extractPath);
  EXPECT_EQ(d.command, job.command);
  EXPECT_EQ(d.encrypted, 1);
  EXPECT_EQ(d.removeAfterRun, 1);
  EXPECT_EQ(d.blockSize, block.size());
  // The added terms are the lengths of the four strings. The sum of 75 leaves no room for the
  // password.
  EXPECT_EQ(block.size(), 22u + 8 + 18 + 15 + 12);
  std::string raw(block.begin(), block.end());
  EXPECT_EQ(raw.find("never stored"), std::string::npos);
  // The caption is in the block, so not finding it shows that the strings are scrambled.
  EXPECT_EQ(raw.find("My Setup"), std::string::npos);
}

TEST(PackageConfig, FullFieldsAreCutToTheirWidthAndTheBlockStaysAt922Bytes) {
  PackageJob job{};
  // Filling the whole width leaves no NUL in any field, so only the width limit can end the copy.
  std::memset(job.caption, 'c', sizeof job.caption);
  std::memset(job.infoText, 'i', sizeof job.infoText);
  std::memset(job.extractPath, 'e', sizeof job.extractPath);
  std::memset(job.command, 'x', sizeof job.command);
  std::vector<uint8_t> block = build(job, 1, 2);
  // 22 + 127 + 255 + 259 + 259 = 922.
  EXPECT_EQ(block.size(), packageConfigMaxSize);
  Decoded d = decode(block);
  EXPECT_TRUE(d.crcOk);
  EXPECT_EQ(d.caption, std::string(127, 'c'));
  EXPECT_EQ(d.command, std::string(259, 'x'));
}

TEST(PackageConfig, SeedsDifferingAboveLowByteChangeOnlySeedAndCrc) {
  PackageJob job{};
  std::strcpy(job.caption, "Same job");
  std::strcpy(job.command, "run.bat");
  std::vector<uint8_t> a = build(job, 4096, 0x00001042u);
  // Both seeds end in 0x42. Each generator step only multiplies and adds, so the low byte of the
  // state depends on the previous low byte alone, and only that byte is XORed in. The two blocks
  // thus get the same scrambling stream.
  std::vector<uint8_t> b = build(job, 4096, 0x7FFF3042u);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    bool seedOrCrc = (i >= 4 && i < 8) || i >= a.size() - 4;
    if (!seedOrCrc) {
      EXPECT_EQ(a[i], b[i]) << "byte " << i;
    }
  }
  EXPECT_NE(le32(&a[4]), le32(&b[4]));
  // The blocks differ only within the four seed bytes, and a CRC-32 always detects a difference
  // confined to 32 adjacent bits.
  EXPECT_NE(le32(&a[a.size() - 4]), le32(&b[b.size() - 4]));
  // Seeds that differ in their low byte scramble differently.
  std::vector<uint8_t> c = build(job, 4096, 0x00001043u);
  // With low bytes 0x42 and 0x43 the first stream bytes are 0x53 and 0xC0, so the scrambled parts
  // differ from their first byte.
  EXPECT_NE(std::vector<uint8_t>(a.begin() + 8, a.end() - 4), std::vector<uint8_t>(c.begin() + 8, c.end() - 4));
}

// cabextract misses a cabinet that follows "M", "MS" or "MSC" (about one
// package in 256 ended in 'M'): such seeds are raised by 256, which keeps the
// scrambled fields, and every other seed is stored as given.
TEST(PackageConfig, NoBlockEndsInTheFirstBytesOfACabinetSignature) {
  PackageJob job{};
  std::strcpy(job.caption, "Search");
  int raised = 0;
  for (uint32_t seed = 0; seed < 4096; ++seed) {
    std::vector<uint8_t> block = build(job, 77, seed);
    Decoded d = decode(block);
    ASSERT_TRUE(d.crcOk) << seed;
    EXPECT_EQ(d.caption, "Search");
    EXPECT_EQ(d.seed & 0xFF, seed & 0xFF);
    const uint8_t* end = block.data() + block.size();
    std::string tail(end - 3, end);
    EXPECT_TRUE(tail.back() != 'M' && tail.substr(1) != "MS" && tail != "MSC") << seed;
    if (d.seed != seed) {
      ++raised;
      EXPECT_EQ((d.seed - seed) % 0x100, 0u);
      EXPECT_EQ(build(job, 77, seed), block) << "the same seed gives the same block";
    }
  }
  EXPECT_GT(raised, 4);
}
