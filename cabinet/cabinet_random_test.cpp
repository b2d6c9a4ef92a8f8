// Random jobs over the set machinery: cabinet limits, reserves, file
// sizes, type changes and forced ends drawn from fixed seeds. Every set
// must read back exactly with the tests' reader, stay within its limit
// where the limit leaves room for the records, and (for a sample) pass
// cabextract.
#include <gtest/gtest.h>

#include <random>

#include "cabinet/testing/writer_jobs.h"

namespace {

TEST(CabinetRandomJobs, SetsReadBackExactly) {
  for (uint32_t seed = 1; seed <= 500; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    auto pick = [&random](uint32_t low, uint32_t high) {
      return std::uniform_int_distribution<uint32_t>(low, high)(random);
    };
    CabinetParameters p = defaultParameters();
    p.maxCabinetSize = pick(0, 3) == 0 ? pick(100, 2000) : pick(2000, 120000);
    p.folderThreshold = pick(0, 2) == 0 ? pick(0, 80000) : 0x7FFFFFFF;
    if (pick(0, 1)) {
      p.headerReserve = pick(0, 100);
      p.folderReserve = pick(0, 255);
      p.dataReserve = pick(0, 255);
    }
    std::vector<JobFile> files;
    uint32_t count = pick(1, 7);
    // Small cabinets get small files, so a set stays within some hundred.
    uint32_t largest = p.maxCabinetSize < 1000 ? 800 : p.maxCabinetSize < 2000 ? 4000 : 90000;
    for (uint32_t i = 0; i < count; ++i) {
      JobFile f{"f" + std::to_string(i), pick(0, 4) == 0 ? pick(0, 10) : pick(0, largest)};
      f.type = pick(0, 3) == 0 ? 0x1000 : compressNone;
      f.flushAfter = pick(0, 5) == 0;
      f.execute = static_cast<int>(pick(0, 1));
      files.push_back(f);
    }
    MemoryCallbacks memory;
    memory.onNextCabinet = [](CabinetParameters* next, uint32_t) {
      std::snprintf(next->cabinetName, sizeof next->cabinetName, "cab%d.cab", next->cabinetNumber);
      return next->cabinetNumber > 400 ? -1 : 0;
    };
    JobResult r = runJob(memory, p, files);
    ASSERT_TRUE(r.ok) << "error " << r.error.code << " max " << p.maxCabinetSize;
    EXPECT_EQ(r.destroyResult, 1);
    std::vector<cabprobe::Cabinet> set = readSet(memory, "cab1.cab");
    size_t cabinets = 0;
    for (const auto& f : memory.files) cabinets += f.first.find(".cab") != std::string::npos;
    EXPECT_EQ(set.size(), cabinets) << "cabinets not linked in one chain";
    // Header, reserves, names, one folder record and the file records with
    // their names: what a cabinet may need before any data.
    uint32_t overhead = 36 + 4 + p.headerReserve + 2 * 20 + (8 + p.folderReserve) + count * 20 + 8 + p.dataReserve;
    if (p.maxCabinetSize >= 2 * overhead) {
      for (const auto& c : set) EXPECT_LE(c.size, p.maxCabinetSize);
    }
    expectContinuedFoldersEndSplit(set);
    std::map<std::string, cabprobe::Extracted> extracted;
    std::string problem;
    ASSERT_TRUE(cabprobe::extractStored(set, extracted, problem)) << problem;
    auto expected = expectedFiles(memory, files);
    ASSERT_EQ(extracted.size(), expected.size());
    for (const auto& e : expected) EXPECT_EQ(extracted[e.first].bytes, e.second.bytes) << e.first;
    if (seed % 10 == 0) expectCabextractHoldsJob(memory, "cab1.cab", files);
    EXPECT_EQ(liveAllocations(), 0);
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace
