// Cabinets written by the cabinet writer with MSZIP folders: cabextract must
// accept and extract them exactly, and zlib's inflate must decode every
// data block, given the previous block as dictionary after a full one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cabinet/testing/cabextract_check.h"
#include "cabinet/testing/cabinet_probe.h"
#include "cabinet/testing/memory_callbacks.h"
#include "mszip/mszip_test_support.h"

using namespace mszip_test;

namespace {

struct NamedFile {
  std::string name;
  Bytes bytes;
};

// Packs the files into one in-memory cabinet and checks the result in two independent ways: each
// data block is parsed and inflated here, then cabextract runs on a copy saved to disk.
void expectMszipCabinetRoundTrip(const std::string& label, const std::vector<NamedFile>& files) {
  SCOPED_TRACE(label);
  MemoryCallbacks memory;
  std::map<std::string, ExpectedFile> expected;
  // The contents joined in the order the files are added. MSZIP blocks are cut from this stream
  // without regard to file ends, so it is what the decoded blocks must add up to.
  Bytes folderStream;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string source = "src" + std::to_string(i);
    memory.addSource(source, files[i].bytes);
    const MemoryFile& f = memory.files.at(source);
    // Keyed by the name inside the cabinet, not by the source name, and taken from the stored
    // source so that date, time and attributes are compared as well.
    expected[files[i].name] = ExpectedFile{f.bytes, f.date, f.time, f.attributes};
    folderStream.insert(folderStream.end(), f.bytes.begin(), f.bytes.end());
  }
  CabinetError error{};
  CabinetParameters parameters = defaultParameters();
  parameters.folderThreshold = 0x7FFFFFFF;  // one folder, so blocks may refer back across files
  CabinetWriter* writer = memory.create(parameters, &error);
  ASSERT_NE(writer, nullptr);
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_EQ(memory.add(writer, "src" + std::to_string(i), files[i].name, compressMszip), 1) << error.code;
  }
  ASSERT_EQ(memory.flush(writer, 0), 1) << error.code;
  EXPECT_EQ(cabinetDestroy(writer), 1);
  EXPECT_EQ(liveAllocations(), 0);

  cabprobe::Cabinet cabinet = cabprobe::parse(memory.files.at("cab1.cab").bytes);
  ASSERT_TRUE(cabinet.ok) << cabinet.problem;
  ASSERT_EQ(cabinet.folderCount, 1u);
  {
    EXPECT_EQ(cabinet.folders[0].type, compressMszip);
    Bytes decoded, history;
    for (const cabprobe::Block& block : cabinet.blocks[0]) {
      EXPECT_TRUE(block.checksumOk);
      // 12 bytes is the same margin that mszipCreate adds to the block size for its output buffer.
      EXPECT_LE(block.compressed, block.uncompressed + 12);
      DecodedBlock d = decodeMszipBlock(block.data, history);
      ASSERT_TRUE(d.ok) << "block at " << block.at << ": " << d.error;
      ASSERT_EQ(d.data.size(), block.uncompressed);
      decoded.insert(decoded.end(), d.data.begin(), d.data.end());
      // Follows the encoder's rule: only a block of exactly 32768 bytes serves as dictionary for
      // the next one, and a shorter block leaves none.
      history = block.uncompressed == 32768 ? d.data : Bytes();
    }
    // Comparing inside EXPECT_TRUE keeps a failure from printing both byte vectors.
    EXPECT_TRUE(decoded == folderStream) << "the data blocks do not decode to the folder's bytes";
  }

  std::string dir = makeScratchDirectory("mszipcab");
  saveCabinets(memory, dir);
  EXPECT_TRUE(cabextractMatches(dir, "cab1.cab", expected));
  // With an error code argument remove_all reports a failed cleanup without throwing, so it cannot
  // fail the test.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace

TEST(MszipCabinet, CabextractExtractsEveryInputExactly) {
  // 32767, 32768 and 32769 bytes sit around the block size: one short block, one full block, and a
  // full block followed by a block of a single byte that may refer back.
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"tiny", Bytes{'t', 'i', 'n', 'y', '\n'}},
      {"32767", textBytes(32767, 1)},
      {"32768", textBytes(32768, 2)},
      {"32769", textBytes(32769, 3)},
      {"zeros", Bytes(150000, 0)},
      {"random", randomBytes(150000, 4)},
      {"text", textBytes(400000, 5)},
      {"code", codeBytes(400000)},
  };
  // Blocks that repeat the previous one: matches reach exactly 32,768 back.
  Bytes block = randomBytes(32768, 9);
  Bytes repeated;
  // Random bytes hardly match within one copy, so the gain in the second and third blocks has to
  // come from the block before.
  for (int i = 0; i < 3; ++i) repeated.insert(repeated.end(), block.begin(), block.end());
  expectMszipCabinetRoundTrip("repeated blocks", {{"repeated.bin", repeated}});
  for (const Case& c : cases) expectMszipCabinetRoundTrip(c.name, {{std::string(c.name) + ".bin", c.data}});
}

TEST(MszipCabinet, ManySmallFilesShareBlocksAcrossFileBoundaries) {
  std::vector<NamedFile> files;
  // File 0 is empty and the largest, file 299, has 200 + 299 * 13 = 4087 bytes, so a full block
  // always spans several files of differing kinds.
  for (uint32_t i = 0; i < 300; ++i) {
    Bytes bytes = i % 4 == 0 ? randomBytes(i * 5, i) : i % 4 == 1 ? Bytes(i * 11, static_cast<uint8_t>(i))
                                                                   : textBytes(200 + i * 13, i);
    files.push_back({"file" + std::to_string(i) + ".txt", bytes});
  }
  expectMszipCabinetRoundTrip("many small files", files);
}
