// Byte layout of single cabinets, read back with the tests' own reader and
// checked with cabextract.
#include <gtest/gtest.h>

#include "cabinet/testing/cabextract_check.h"
#include "cabinet/testing/cabinet_probe.h"
#include "cabinet/testing/memory_callbacks.h"

namespace {

std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  uint32_t state = seed;
  for (auto& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

TEST(CabinetLayout, FlushRightAfterCreateWritesAHeaderOnlyCabinet) {
  MemoryCallbacks memory;
  CabinetError error{};
  CabinetWriter* writer = memory.create(defaultParameters(), &error);
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(memory.flush(writer, 0), 1);
  EXPECT_EQ(cabinetDestroy(writer), 1);
  const auto& bytes = memory.files.at("cab1.cab").bytes;
  ASSERT_EQ(bytes.size(), 36u);
  cabprobe::Cabinet c = cabprobe::parse(bytes);
  ASSERT_TRUE(c.ok) << c.problem;
  EXPECT_EQ(c.signature, "MSCF");
  EXPECT_EQ(c.filesOffset, 36u);
  EXPECT_EQ(c.folderCount, 0u);
  EXPECT_EQ(c.fileCount, 0u);
  EXPECT_EQ(liveAllocations(), 0);
  EXPECT_TRUE(memory.stagingFilesLeft().empty());
}

TEST(CabinetLayout, StoredFilesExtractExactly) {
  MemoryCallbacks memory;
  memory.addSource("a", pattern(40000, 1), 0x5A21, 0x6C3D, attributeArchive);
  memory.addSource("b", {}, 0x5A22, 0x0000, attributeHidden);
  memory.addSource("c", pattern(70000, 3), 0x5A23, 0x1234, attributeReadOnly | attributeArchive);
  CabinetError error{};
  CabinetWriter* writer = memory.create(defaultParameters(), &error);
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(memory.add(writer, "a", "alpha.bin", compressNone), 1);
  ASSERT_EQ(memory.add(writer, "b", "empty.txt", compressNone), 1);
  ASSERT_EQ(memory.add(writer, "c", "gamma.dat", compressNone), 1);
  ASSERT_EQ(memory.flush(writer, 0), 1) << error.code;
  EXPECT_EQ(cabinetDestroy(writer), 1);
  std::string dir = makeScratchDirectory("cabtest");
  saveCabinets(memory, dir);
  std::map<std::string, ExpectedFile> expected;
  for (auto [source, name] : {std::pair{"a", "alpha.bin"}, {"b", "empty.txt"}, {"c", "gamma.dat"}}) {
    const MemoryFile& f = memory.files.at(source);
    expected[name] = ExpectedFile{f.bytes, f.date, f.time, f.attributes};
  }
  EXPECT_TRUE(cabextractMatches(dir, "cab1.cab", expected));
}

}  // namespace
