// The package reader against packages laid out in the test: sound ones,
// and every kind of damage it must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "package/crc32.h"
#include "package/package_config.h"
#include "package/scrambler.h"
#include "unpack/package_reader.h"
#include "unpack/signing_fields.h"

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

// An image with a PE32 header (e_lfanew 0x80), as a linker lays it out:
// CheckSum at 0x80 + 24 + 64, the security entry at 0x80 + 24 + 128.
constexpr uint32_t peAt = 0x80, checkSumAt = peAt + 24 + 64, securityAt = peAt + 24 + 128;

std::vector<uint8_t> peImage(uint32_t checkSum) {
  std::vector<uint8_t> image(43008);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 5);
  auto put = [&](uint32_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) image[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  image[0] = 'M';
  image[1] = 'Z';
  put(60, peAt, 4);
  put(peAt, 0x00004550, 4);      // "PE\0\0"
  put(peAt + 20, 224, 2);        // SizeOfOptionalHeader
  put(peAt + 24, 0x10B, 2);      // PE32
  put(peAt + 24 + 92, 16, 4);    // NumberOfRvaAndSizes
  put(checkSumAt, checkSum, 4);
  put(securityAt, 0, 4);
  put(securityAt + 4, 0, 4);
  return image;
}

std::vector<uint8_t> packageWithImage(const std::vector<uint8_t>& image) {
  std::vector<uint8_t> file = packageOf(jobWith("cap", "info", "path", "cmd"), "MSCF");
  std::copy(image.begin(), image.end(), file.begin());
  uint32_t crc = crc32(image.data(), image.size());
  for (int i = 0; i < 4; ++i) file[43008 + i] = static_cast<uint8_t>(crc >> (8 * i));
  return file;
}

void put32(std::vector<uint8_t>& file, uint32_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Signing rewrites the CheckSum and the security entry and appends the
// signature: the image still checks out. Any other image byte does not,
// and a stub stored with a CheckSum of its own (older packages) still
// checks out as long as nothing touched it.
TEST(PackageReader, ImageCrcToleratesWhatSigningChangesAndNothingElse) {
  struct Case {
    const char* what;
    uint32_t storedCheckSum;  // the CheckSum the image was stored with
    std::vector<std::pair<uint32_t, uint32_t>> writes;  // 32-bit values written afterwards
    PackageStatus expected;
  };
  std::vector<Case> cases = {
      {"as stored", 0, {}, packageOk},
      {"signed: CheckSum and security entry set", 0,
       {{checkSumAt, 0x0001F00D}, {securityAt, 0x0000C000}, {securityAt + 4, 0x5A8}}, packageOk},
      {"only the CheckSum set", 0, {{checkSumAt, 0x12345678}}, packageOk},
      {"older stub with a CheckSum, untouched", 0x16894, {}, packageOk},
      {"older stub with a CheckSum, signed", 0x16894, {{checkSumAt, 0x1F00D}, {securityAt, 0xC000}},
       packageImageDamaged},
      {"byte before the CheckSum", 0, {{checkSumAt - 4, 0x01010101}}, packageImageDamaged},
      {"byte after the security entry", 0, {{securityAt + 8, 0x01}}, packageImageDamaged},
      {"the PE header's place", 0, {{60, 0x100}}, packageImageDamaged},
      {"late in the image", 0, {{40000, 0xFFFFFFFF}}, packageImageDamaged},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = packageWithImage(peImage(c.storedCheckSum));
    for (const auto& write : c.writes) put32(file, write.first, write.second);
    file.insert(file.end(), 1448, 0x30);  // a signature's bytes after the cabinet
    PackageInfo info;
    EXPECT_EQ(read(file, &info), c.expected) << c.what;
    if (c.expected == packageOk) {
      EXPECT_EQ(info.imageCrcComputed, info.imageCrcStored) << c.what;
    }
  }
}

// The image runs to the end of the last section its headers list, never
// less than 43,008 bytes; the block and the cabinet follow it. Headers
// that cannot be trusted give 43,008, where such a package's CRC fails.
TEST(PackageReader, ImageEndsWithItsLastSection) {
  struct Case {
    const char* what;
    uint32_t pe;  // e_lfanew
    std::vector<std::pair<uint32_t, uint32_t>> sections;  // raw offset, raw size
    uint32_t imageLength;  // as written
    PackageStatus expected;
    uint32_t found;  // the image length the reader takes
  };
  const std::vector<Case> cases = {
      {"sections inside 43,008 bytes", peAt, {{0x400, 0x8000}, {0, 0}, {0x8400, 0x200}}, 43008, packageOk, 43008},
      {"a section past 43,008 bytes", peAt, {{0x400, 0x8000}, {0x8400, 0x4000}}, 0xC400, packageOk, 0xC400},
      {"the longest section last but one", peAt, {{0x400, 0xC000}, {0x8400, 0x200}}, 0xC400, packageOk, 0xC400},
      {"a section beyond the size limit", peAt, {{0x400, 0x200}, {0x7FFFFF00, 0x1000}}, 0xC400,
       packageImageDamaged, 43008},
      {"a section table beyond the first KB", 0x3C0, {{0x400, 0xC000}}, 0xC400, packageImageDamaged, 43008},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = peImage(0);
    image.resize(c.imageLength, 0x5A);
    uint32_t table = c.pe + 24 + 224;
    std::fill(image.begin() + c.pe, image.begin() + table + 40 * c.sections.size(), 0);
    put32(image, 60, c.pe);
    put32(image, c.pe, 0x00004550);
    image[c.pe + 6] = static_cast<uint8_t>(c.sections.size());
    image[c.pe + 20] = 224;
    for (size_t i = 0; i < c.sections.size(); ++i) {
      put32(image, table + 40 * i + 16, c.sections[i].second);
      put32(image, table + 40 * i + 20, c.sections[i].first);
    }
    std::vector<uint8_t> file = image;
    uint32_t crc = crc32(image.data(), image.size());
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    uint8_t block[packageConfigMaxSize];
    uint32_t size = buildPackageConfig(jobWith("cap", "info", "path", "cmd"), 99, 7, block);
    file.insert(file.end(), block, block + size);
    file.insert(file.end(), {'M', 'S', 'C', 'F'});
    PackageInfo info;
    EXPECT_EQ(read(file, &info), c.expected);
    EXPECT_EQ(info.imageLength, c.found);
    if (c.expected != packageOk) continue;
    EXPECT_STREQ(info.command, "cmd");
    EXPECT_EQ(info.cabinetOffset, c.imageLength + 4 + size);
    EXPECT_EQ(info.cabinetAvailable, 4u);
    // The CRC covers the whole image, to its last byte.
    file[c.imageLength - 1] ^= 1;
    EXPECT_EQ(read(file, &info), packageImageDamaged);
  }
}

// The PE header is outside input too: every field the search reads, and
// both fields it reports, lie inside the bytes it is given.
TEST(SigningFields, FoundOnlyInsideTheGivenBytes) {
  struct Case {
    const char* what;
    uint32_t size;  // bytes handed to the search
    uint32_t pe;    // e_lfanew
    uint16_t magic, optionalSize;
    uint32_t directoryCount;
    bool found;
    uint32_t securityAt;
  };
  const Case cases[] = {
      {"PE32", 1024, 0x80, 0x10B, 224, 16, true, 0x80 + 24 + 128},
      {"PE32+", 1024, 0x80, 0x20B, 240, 16, true, 0x80 + 24 + 144},
      {"security entry ends on the last byte", 0x80 + 24 + 136, 0x80, 0x10B, 224, 16, true, 0x80 + 24 + 128},
      {"security entry one byte short", 0x80 + 24 + 135, 0x80, 0x10B, 224, 16, false, 0},
      {"header offset beyond the bytes", 1024, 0xFFFFFFF0u, 0x10B, 224, 16, false, 0},
      {"header offset at the end", 1024, 1020, 0x10B, 224, 16, false, 0},
      {"no security entry in the directory", 1024, 0x80, 0x10B, 224, 4, false, 0},
      {"optional header too small for it", 1024, 0x80, 0x10B, 135, 16, false, 0},
      {"unknown optional header", 1024, 0x80, 0x107, 224, 16, false, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(1024, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    put32(bytes, 60, c.pe);
    if (c.pe < 1024 - 4) put32(bytes, c.pe, 0x00004550);
    if (c.pe < 1024 - 26) {
      bytes[c.pe + 20] = static_cast<uint8_t>(c.optionalSize);
      bytes[c.pe + 21] = static_cast<uint8_t>(c.optionalSize >> 8);
      bytes[c.pe + 24] = static_cast<uint8_t>(c.magic);
      bytes[c.pe + 25] = static_cast<uint8_t>(c.magic >> 8);
      put32(bytes, c.pe + 24 + (c.magic == 0x20B ? 108 : 92), c.directoryCount);
    }
    // Only `size` bytes are handed over, from a block of exactly that size.
    std::vector<uint8_t> given(bytes.begin(), bytes.begin() + c.size);
    SigningFields fields{};
    EXPECT_EQ(findSigningFields(given.data(), c.size, &fields), c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(fields.checkSumAt, c.pe + 24 + 64) << c.what;
      EXPECT_EQ(fields.securityAt, c.securityAt) << c.what;
      EXPECT_LE(fields.securityAt + 8, c.size) << c.what;
    }
  }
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
