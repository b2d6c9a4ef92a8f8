// The writer's MSZIP and LZX paths, run against the test doubles of
// fake_compressors.cpp (valid streams of stored deflate and uncompressed
// LZX blocks): folder types, frames delivered late through the delivery
// callback, pending estimates, compressor failures, and the fault matrix.
#include <gtest/gtest.h>

#include "cabinet/cabinet_fault_matrix.h"
#include "cabinet/fake_compressors.h"

namespace {

using cabprobe::Cabinet;

constexpr uint32_t wide = 0x7FFFFFFF;
constexpr CompressionType lzx21 = 0x1503;
constexpr CompressionType lzx15 = 0x0F03;

class CabinetDispatch : public testing::Test {
 protected:
  void SetUp() override { fakeCompressorFaults = FakeCompressorFaults(); }
  void TearDown() override { fakeCompressorFaults = FakeCompressorFaults(); }
};

CabinetParameters wideParameters() {
  CabinetParameters p = defaultParameters();
  p.maxCabinetSize = wide;
  p.folderThreshold = wide;
  return p;
}

std::vector<JobFile> withType(std::vector<JobFile> files, CompressionType type) {
  for (JobFile& f : files) f.type = type;
  return files;
}

TEST_F(CabinetDispatch, CompressedFoldersExtract) {
  for (CompressionType type : {CompressionType(compressMszip), lzx15, lzx21}) {
    SCOPED_TRACE(type);
    MemoryCallbacks memory;
    auto files = withType({{"a", 40000}, {"b", 0}, {"c", 70001}, {"d", 5}}, type);
    JobResult r = runJob(memory, wideParameters(), files);
    ASSERT_TRUE(r.ok) << r.error.code;
    Cabinet c = cabprobe::parse(memory.files.at("cab1.cab").bytes);
    ASSERT_TRUE(c.ok) << c.problem;
    ASSERT_EQ(c.folderCount, 1u);
    EXPECT_EQ(c.folders[0].type, type);
    const auto& blocks = c.blocks[0];
    ASSERT_EQ(blocks.size(), 4u);  // 110,006 bytes: three full frames and the rest
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i].uncompressed, i < 3 ? 32768u : 110006u - 3 * 32768u);
      EXPECT_TRUE(blocks[i].checksumOk);
      if (type == compressMszip) {
        EXPECT_EQ(std::string(blocks[i].data.begin(), blocks[i].data.begin() + 2), "CK");
      }
    }
    expectCabextractHoldsJob(memory, "cab1.cab", files);
    EXPECT_EQ(liveAllocations(), 0);
  }
}

TEST_F(CabinetDispatch, TypeWordsSplitFolders) {
  MemoryCallbacks memory;
  std::vector<JobFile> files = {{"a", 1000, lzx21}, {"b", 1000, lzx15}, {"c", 1000, compressMszip},
                                {"d", 1000, compressNone}, {"e", 1000, lzx21}};
  JobResult r = runJob(memory, wideParameters(), files);
  ASSERT_TRUE(r.ok) << r.error.code;
  Cabinet c = cabprobe::parse(memory.files.at("cab1.cab").bytes);
  ASSERT_EQ(c.folderCount, 5u);
  uint32_t types[] = {lzx21, lzx15, compressMszip, compressNone, lzx21};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(c.folders[i].type, types[i]);
    EXPECT_EQ(c.files[i].folder, i);
  }
  expectCabextractHoldsJob(memory, "cab1.cab", files);
}

// LZX reports each input block taken (0, 32768) and each frame delivered
// (n, 0); the partial block at the folder's end is reported as taken too.
TEST_F(CabinetDispatch, LzxStatusAndLateDelivery) {
  MemoryCallbacks memory;
  JobResult r = runJob(memory, wideParameters(), {{"a", 70000, lzx21}});
  ASSERT_TRUE(r.ok);
  std::vector<std::pair<uint32_t, uint32_t>> data;
  for (const auto& s : memory.statuses)
    if (s.type == statusFileData) data.emplace_back(s.count1, s.count2);
  Cabinet c = cabprobe::parse(memory.files.at("cab1.cab").bytes);
  ASSERT_EQ(c.blocks[0].size(), 3u);
  uint32_t n0 = c.blocks[0][0].compressed, n1 = c.blocks[0][1].compressed, n2 = c.blocks[0][2].compressed;
  // Frames come one block late: the first is delivered while the second
  // block is taken, the last two at the end of the folder.
  std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0, 32768}, {n0, 0}, {0, 32768}, {0, 70000 - 65536}, {n1, 0}, {n2, 0}};
  EXPECT_EQ(data, expected);
}

// The compressor's pending estimate counts toward the folder threshold:
// a folder whose only frame is still held by the compressor is closed.
TEST_F(CabinetDispatch, PendingEstimateClosesTheFolder) {
  for (uint32_t threshold : {1000u, wide}) {
    SCOPED_TRACE(threshold);
    MemoryCallbacks memory;
    CabinetParameters p = wideParameters();
    p.folderThreshold = threshold;
    JobResult r = runJob(memory, p, {{"a", 32768, lzx21}, {"b", 100, lzx21}});
    ASSERT_TRUE(r.ok);
    Cabinet c = cabprobe::parse(memory.files.at("cab1.cab").bytes);
    EXPECT_EQ(c.folderCount, threshold == wide ? 1u : 2u);
  }
}

TEST_F(CabinetDispatch, LzxAndMszipSetsExtract) {
  for (CompressionType type : {lzx21, CompressionType(compressMszip)}) {
    SCOPED_TRACE(type);
    MemoryCallbacks memory;
    CabinetParameters p = wideParameters();
    p.maxCabinetSize = 50000;
    p.dataReserve = 3;
    auto files = withType({{"a", 20000}, {"b", 100000}, {"c", 7}}, type);
    JobResult r = runJob(memory, p, files);
    ASSERT_TRUE(r.ok) << r.error.code;
    std::vector<Cabinet> set = readSet(memory, "cab1.cab");
    EXPECT_GE(set.size(), 3u);
    for (const Cabinet& c : set) EXPECT_LE(c.size, 50000u);
    expectCabextractHoldsJob(memory, "cab1.cab", files);
  }
}

TEST_F(CabinetDispatch, CompressorFailures) {
  struct Case {
    const char* what;
    FakeCompressorFaults faults;
    std::vector<JobFile> files;
    bool ok;
    int code;
  } cases[] = {
      {"create", {true}, {{"a", 100, lzx21}}, false, errCompressor},
      {"mszip create", {true}, {{"a", 100, compressMszip}}, false, errCompressor},
      {"first block", {false, 0, 1}, {{"a", 40000, lzx21}}, false, errCompressor},
      {"mszip block", {false, 0, 1}, {{"a", 40000, compressMszip}}, false, errCompressor},
      {"flush", {false, 0, 0, true}, {{"a", 100, lzx21}}, false, errCompressor},
      {"reset", {false, 0, 0, false, true}, {{"a", 100, lzx21}}, false, errCompressor},
      {"release on a change of type", {false, 0, 0, false, false, true}, {{"a", 100, lzx21}, {"b", 100}}, false,
       errCompressor},
      // Releasing in cabinetDestroy: its result is not the job's.
      {"release at the end", {false, 0, 0, false, false, true}, {{"a", 100, lzx21}}, true, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    fakeCompressorFaults = t.faults;
    MemoryCallbacks memory;
    JobResult r = runJob(memory, wideParameters(), t.files);
    EXPECT_EQ(r.ok, t.ok);
    EXPECT_EQ(r.destroyResult, 1);
    EXPECT_EQ(liveAllocations(), 0);
    EXPECT_TRUE(memory.stagingFilesLeft().empty());
    if (!t.ok) {
      EXPECT_EQ(r.error.code, t.code);
      EXPECT_FALSE(memory.files.count("cab1.cab"));
    }
  }
}

// A failed delivery keeps its own error: a stop request during a delivery
// is errUserAbort, not the compressor's failure.
TEST_F(CabinetDispatch, FailedDeliveryKeepsItsError) {
  MemoryCallbacks memory;
  memory.onStatus = [](int type, uint32_t count1, uint32_t count2) {
    return type == statusFileData && count1 > 0 && count2 == 0 ? -1 : 0;
  };
  JobResult r = runJob(memory, wideParameters(), {{"a", 70000, lzx21}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.code, errUserAbort);
  EXPECT_EQ(liveAllocations(), 0);
}

TEST_F(CabinetDispatch, FaultMatrixWithCompressedFolders) {
  CabinetParameters p = wideParameters();
  p.maxCabinetSize = 40000;
  std::vector<JobFile> job = {{"a", 40000, lzx21}, {"b", 0, lzx21}, {"c", 30000, compressMszip, 0, 0, true},
                              {"d", 9000, lzx15}};
  runFaultMatrix(p, job, {errOutOfMemory, errCompressor});
}

}  // namespace
