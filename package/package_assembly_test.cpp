// assemblePackage read back by the tests' independent package parser.
#include "package/package_assembly.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/package_probe.h"

namespace {

// One in-memory file that serves as the cabinet being read or the package being written. The
// failure indexes count calls from 0, so the default of -1 never matches.
struct Memory {
  std::vector<uint8_t> bytes;
  size_t readAt = 0;
  size_t piece = 43008;  // largest read handed out
  long failReadAt = -1;  // the n-th read fails
  long failWriteAt = -1;
  long reads = 0, writes = 0;
};

long readMemory(void* context, void* buffer, uint32_t count) {
  Memory& m = *static_cast<Memory*>(context);
  if (m.reads++ == m.failReadAt) return -1;
  // The smallest of the request, the piece limit and what remains. At the end this is 0, which
  // tells assemblePackage that the cabinet is finished.
  size_t n = std::min<size_t>({count, m.piece, m.bytes.size() - m.readAt});
  std::memcpy(buffer, m.bytes.data() + m.readAt, n);
  m.readAt += n;
  return static_cast<long>(n);
}

int writeMemory(void* context, const void* data, uint32_t count) {
  Memory& m = *static_cast<Memory*>(context);
  // A failing write appends nothing, but is still counted.
  if (m.writes++ == m.failWriteAt) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  m.bytes.insert(m.bytes.end(), p, p + count);
  return 1;
}

// A resource as tolvex-pack makes it: an image scrambled under the seed
// stored after it (scrambled here with the probe's own code).
std::vector<uint8_t> makeResource(std::vector<uint8_t>* image) {
  image->resize(43008);
  // Mixing in i >> 7 makes bytes 256 apart differ, so an image shifted by 256 bytes would not
  // compare equal.
  for (size_t i = 0; i < image->size(); ++i) (*image)[i] = static_cast<uint8_t>(i ^ (i >> 7));
  std::vector<uint8_t> resource = *image;
  // The scrambling is an XOR with a generated byte stream, so the probe's unscrambler also
  // scrambles. The seed follows in little-endian order, as getLe32 reads it.
  probe::unscramble(resource.data(), 43008, 0xA5A5F00Du);
  const uint8_t seed[4] = {0x0D, 0xF0, 0xA5, 0xA5};
  resource.insert(resource.end(), seed, seed + 4);
  return resource;
}

}  // namespace

TEST(AssemblePackage, LaysOutImageCrcBlockAndCabinet) {
  std::vector<uint8_t> image;
  std::vector<uint8_t> resource = makeResource(&image);
  PackageJob job{};
  std::strcpy(job.caption, "Caption");
  std::strcpy(job.infoText, "Info");
  std::strcpy(job.extractPath, "<WinDisk>\\x");
  std::strcpy(job.command, "run.bat");
  std::strcpy(job.password, "never stored");
  job.encrypt = 1;
  job.removeAfterRun = 1;
  // Several pieces, the reads coming back short.
  Memory cabinet, out;
  // The 95,000 bytes arrive as nine reads of 10,000, one of 5,000 and a final 0, although each
  // call asks for 43,008.
  cabinet.piece = 10000;
  for (int i = 0; i < 95000; ++i) cabinet.bytes.push_back(static_cast<uint8_t>(i * 13));
  std::vector<uint8_t> buffer(43012);

  uint64_t size = assemblePackage(resource.data(), job, 123456, 0x12345678u, readMemory, &cabinet, writeMemory,
                                  &out, buffer.data());

  // The strings have 7, 4, 11 and 7 characters, so the block takes 22 + 29 = 51 bytes and the
  // whole package 43,012 + 51 + 95,000 = 138,063.
  ASSERT_EQ(size, out.bytes.size());
  probe::Package package = probe::readPackage(out.bytes);
  ASSERT_TRUE(package.valid);
  EXPECT_EQ(package.image, image);
  EXPECT_EQ(package.storedImageCrc, probe::bitwiseCrc32(image.data(), image.size()));
  EXPECT_TRUE(package.config.crcOk);
  EXPECT_EQ(package.config.seed, 0x12345678u);
  EXPECT_EQ(package.config.totalSize, 123456u);
  EXPECT_EQ(package.config.caption, "Caption");
  EXPECT_EQ(package.config.infoText, "Info");
  EXPECT_EQ(package.config.extractPath, "<WinDisk>\\x");
  EXPECT_EQ(package.config.command, "run.bat");
  EXPECT_EQ(package.config.encrypted, 1);
  EXPECT_EQ(package.config.removeAfterRun, 1);
  EXPECT_EQ(package.cabinet, cabinet.bytes);
  // The password is in the job but must not appear as plain text anywhere in the output.
  EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()).find("never stored"), std::string::npos);
}

TEST(AssemblePackage, FailingReadOrWriteGivesZero) {
  std::vector<uint8_t> image;
  std::vector<uint8_t> resource = makeResource(&image);
  PackageJob job{};
  std::vector<uint8_t> buffer(43012);
  struct Case {
    long failRead, failWrite;
  };
  // Writes 0, 1 and 2 are the image with its CRC, the configuration block and the first cabinet
  // piece. Reads 0 and 1 are the two pieces of the 50,000-byte cabinet, 43,008 and 6,992 bytes, so
  // read 1 fails after part of the cabinet is already out.
  for (Case c : {Case{-1, 0}, Case{-1, 1}, Case{-1, 2}, Case{0, -1}, Case{1, -1}}) {
    SCOPED_TRACE(testing::Message() << c.failRead << " " << c.failWrite);
    Memory cabinet, out;
    cabinet.bytes.assign(50000, 7);
    cabinet.failReadAt = c.failRead;
    out.failWriteAt = c.failWrite;
    EXPECT_EQ(assemblePackage(resource.data(), job, 0, 1, readMemory, &cabinet, writeMemory, &out, buffer.data()),
              0u);
  }
}
