// Cabinet sets: folders split across cabinets, continued file records,
// neighbour names, the medium's remaining space, and forced cabinet ends.
#include <gtest/gtest.h>

#include <cstring>

#include "cabinet/testing/writer_jobs.h"

namespace {

using cabprobe::Cabinet;

constexpr uint32_t wide = 0x7FFFFFFF;

CabinetParameters setParameters(uint32_t maxSize) {
  CabinetParameters p = defaultParameters();
  p.maxCabinetSize = maxSize;
  p.folderThreshold = wide;
  p.setId = 0x1234;
  std::strcpy(p.diskName, "DISK1");
  return p;
}

std::vector<std::string> placementsOf(const MemoryCallbacks& memory, const std::string& name) {
  std::vector<std::string> seen;
  for (const auto& p : memory.placements)
    if (p.name == name) seen.push_back(p.cabinet + (p.continued ? "+" : ""));
  return seen;
}

uint32_t folderIndexOf(const Cabinet& c, const std::string& name) {
  for (const auto& f : c.files)
    if (f.name == name) return f.folder;
  return 0xDEAD;
}

void expectNoLeftovers(const MemoryCallbacks& memory) {
  EXPECT_EQ(liveAllocations(), 0);
  EXPECT_EQ(memory.openHandleCount(), 0u);
  EXPECT_TRUE(memory.stagingFilesLeft().empty());
}

// 300,000 stored bytes in cabinets of at most 100,000: "head" ends just past
// the first split, "beyond" lies wholly behind it, "rest" spans three.
TEST(CabinetSet, StoredFolderSplitsAcrossCabinets) {
  MemoryCallbacks memory;
  std::vector<JobFile> files = {{"head", 100000}, {"beyond", 500}, {"rest", 199500}};
  JobResult r = runJob(memory, setParameters(100000), files);
  ASSERT_TRUE(r.ok) << r.error.code;
  EXPECT_EQ(r.destroyResult, 1);

  std::vector<Cabinet> set = readSet(memory, "cab1.cab");
  ASSERT_GE(set.size(), 3u);
  for (size_t i = 0; i < set.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(set[i].ok) << set[i].problem;
    EXPECT_LE(set[i].size, 100000u);
    EXPECT_EQ(set[i].index, i);
    EXPECT_EQ(set[i].setId, 0x1234u);
    EXPECT_EQ((set[i].flags & 1) != 0, i > 0);
    EXPECT_EQ((set[i].flags & 2) != 0, i + 1 < set.size());
    if (i > 0) {
      EXPECT_EQ(set[i].previousCabinet, "cab" + std::to_string(i) + ".cab");
      EXPECT_EQ(set[i].previousDisk, "DISK1");
    }
    if (i + 1 < set.size()) {
      EXPECT_EQ(set[i].nextCabinet, "cab" + std::to_string(i + 2) + ".cab");
    }
  }
  // nextCabinetFn got copies numbered on from the current cabinet.
  ASSERT_EQ(memory.nextRequests.size(), set.size() - 1);
  for (size_t i = 0; i < memory.nextRequests.size(); ++i) {
    EXPECT_EQ(memory.nextRequests[i].cabinetNumber, static_cast<int>(i) + 2);
    EXPECT_EQ(memory.nextRequests[i].maxCabinetSize, 100000u);
  }
  // The first cabinet ends on the first piece of a split block; the second
  // starts with the rest of it, carrying the block's full count.
  const auto& lastBlocks = set[0].blocks.back();
  EXPECT_EQ(lastBlocks.back().uncompressed, 0u);
  EXPECT_EQ(set[1].blocks.front().front().uncompressed, 32768u);
  EXPECT_EQ(lastBlocks.back().compressed + set[1].blocks.front().front().compressed, 32768u);
  EXPECT_EQ(set[1].folders.size(), 1u);

  EXPECT_EQ(folderIndexOf(set[0], "head"), 0xFFFEu);
  EXPECT_EQ(folderIndexOf(set[1], "head"), 0xFFFDu);
  EXPECT_EQ(folderIndexOf(set[0], "beyond"), 0xFFFEu);
  EXPECT_EQ(folderIndexOf(set[1], "beyond"), 0xFFFDu);
  EXPECT_EQ(folderIndexOf(set[0], "rest"), 0xFFFEu);
  EXPECT_EQ(folderIndexOf(set[1], "rest"), 0xFFFFu);
  EXPECT_EQ(folderIndexOf(set.back(), "rest"), 0xFFFDu);
  EXPECT_EQ(placementsOf(memory, "beyond"), (std::vector<std::string>{"cab1.cab", "cab2.cab+"}));
  std::vector<std::string> rest = placementsOf(memory, "rest");
  ASSERT_GE(rest.size(), 3u);
  EXPECT_EQ(rest[0], "cab1.cab");
  for (size_t i = 1; i < rest.size(); ++i) EXPECT_EQ(rest[i].back(), '+');

  expectSetHoldsJob(memory, "cab1.cab", files);
  expectNoLeftovers(memory);
}

// A next record on the same medium gets the space left on it after the
// charge returned for statusCabinetDone; on a new medium it keeps its own.
TEST(CabinetSet, SpaceLeftOnTheMedium) {
  struct Case {
    const char* what;
    bool sameDisk;
    uint32_t nextMax;
    std::vector<uint32_t> expectedMaxima;  // maxCabinetSize of each record handed to nextCabinetFn
  } cases[] = {
      {"same disk", true, 0, {60000, 59000, 58000}},
      {"new disk with its own limit", false, 70000, {60000, 70000, 70000}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    MemoryCallbacks memory;
    memory.onStatus = [](int type, uint32_t, uint32_t) { return type == statusCabinetDone ? 1000 : 0; };
    memory.onNextCabinet = [&t](CabinetParameters* next, uint32_t) {
      std::snprintf(next->cabinetName, sizeof next->cabinetName, "cab%d.cab", next->cabinetNumber);
      next->maxCabinetSize = t.nextMax;
      if (!t.sameDisk) next->diskNumber++;
      return 0;
    };
    std::vector<JobFile> files = {{"big", 200000}};
    JobResult r = runJob(memory, setParameters(60000), files);
    ASSERT_TRUE(r.ok) << r.error.code;
    ASSERT_GE(memory.nextRequests.size(), t.expectedMaxima.size());
    for (size_t i = 0; i < t.expectedMaxima.size(); ++i)
      EXPECT_EQ(memory.nextRequests[i].maxCabinetSize, t.expectedMaxima[i]) << i;
    std::vector<Cabinet> set = readSet(memory, "cab1.cab");
    for (size_t i = 0; i + 1 < set.size() && i < t.expectedMaxima.size(); ++i)
      EXPECT_LE(set[i].size, t.expectedMaxima[i]) << i;
    // statusCabinetDone reports the estimate given to nextCabinetFn.
    std::vector<uint32_t> estimates;
    for (const auto& s : memory.statuses)
      if (s.type == statusCabinetDone && s.count1) estimates.push_back(s.count1);
    EXPECT_EQ(std::vector<uint32_t>(estimates.begin(), estimates.begin() + 1),
              std::vector<uint32_t>(memory.nextEstimates.begin(), memory.nextEstimates.begin() + 1));
    expectSetHoldsJob(memory, "cab1.cab", files);
  }
}

// A flush with askNext ends the cabinet even when everything fits; an
// empty folder flushed that way writes nothing. maxCabinetSize 0 is taken
// as 0x7FFFFFF, also in records returned by nextCabinetFn.
TEST(CabinetSet, ForcedCabinetEnds) {
  MemoryCallbacks memory;
  memory.onNextCabinet = [](CabinetParameters* next, uint32_t) {
    std::snprintf(next->cabinetName, sizeof next->cabinetName, "cab%d.cab", next->cabinetNumber);
    next->maxCabinetSize = 0;
    return 0;
  };
  CabinetParameters p = setParameters(0);
  CabinetError error{};
  CabinetWriter* writer = memory.create(p, &error);
  ASSERT_NE(writer, nullptr);
  memory.addSource("one", pattern(5000, 1));
  memory.addSource("two", pattern(40000, 2));
  ASSERT_EQ(memory.add(writer, "one", "one", compressNone), 1);
  ASSERT_EQ(memory.flush(writer, 1), 1);
  EXPECT_TRUE(memory.files.count("cab1.cab"));
  ASSERT_EQ(memory.flush(writer, 1), 1);  // nothing staged: nothing written
  EXPECT_EQ(memory.nextRequests.size(), 1u);
  EXPECT_FALSE(memory.files.count("cab2.cab"));
  ASSERT_EQ(memory.add(writer, "two", "two", compressNone), 1);
  ASSERT_EQ(memory.flush(writer, 1), 1);
  ASSERT_EQ(memory.flush(writer, 0), 1);
  EXPECT_EQ(cabinetDestroy(writer), 1);
  ASSERT_EQ(memory.nextRequests.size(), 2u);
  EXPECT_EQ(memory.nextRequests[0].maxCabinetSize, 0x7FFFFFFu);
  EXPECT_EQ(memory.nextRequests[1].maxCabinetSize, 0x7FFFFFFu);

  std::vector<Cabinet> set = readSet(memory, "cab1.cab");
  ASSERT_EQ(set.size(), 3u);
  EXPECT_EQ(set[0].fileCount, 1u);
  EXPECT_EQ(set[0].files[0].folder, 0u);
  EXPECT_EQ(set[1].fileCount, 1u);
  EXPECT_EQ(set[1].files[0].folder, 0u);
  EXPECT_EQ(set[2].fileCount, 0u);  // the last flush completes an empty cabinet
  expectSetHoldsJob(memory, "cab1.cab", {{"one", 5000}, {"two", 40000}});
  expectNoLeftovers(memory);
}

// Sizes around an exact fit, a set with reserves, and a limit so small that
// no cabinet could hold a block header and a byte.
TEST(CabinetSet, Limits) {
  struct Case {
    const char* what;
    uint32_t maxSize, headerReserve, folderReserve, dataReserve;
    std::vector<JobFile> files;
    size_t cabinets;
    bool withinLimit;
  } cases[] = {
      // 18 (record and name) + 36 (header) + 8 (folder) + 8 + 1000 (block):
      // the last cabinet keeps no room for a next cabinet's names.
      {"exactly full", 1070, 0, 0, 0, {{"a", 1000}}, 1, true},
      {"one byte short", 1069, 0, 0, 0, {{"a", 1000}}, 2, true},
      // 72 bytes of records and names, then room for one whole block and 5
      // bytes: that block is split so that the cabinet ends on a piece.
      {"a block ending just short of the limit", 32853, 0, 0, 0, {{"a", 70000}}, 3, true},
      {"reserves in every cabinet", 50000, 100, 3, 5, {{"a", 70000}, {"b", 0}, {"c", 30000}}, 3, true},
      // Room for 100 data bytes, less than one block header of 263: the
      // folder goes whole into the first cabinet instead of an endless run
      // of empty ones, and no empty cabinet follows it.
      {"no room for a block header", 176, 0, 0, 255, {{"a", 1000}}, 1, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    MemoryCallbacks memory;
    CabinetParameters p = setParameters(t.maxSize);
    p.headerReserve = t.headerReserve;
    p.folderReserve = t.folderReserve;
    p.dataReserve = t.dataReserve;
    p.diskName[0] = '\0';
    // A writer that never places data would ask for cabinets without end.
    memory.onNextCabinet = [](CabinetParameters* next, uint32_t) {
      std::snprintf(next->cabinetName, sizeof next->cabinetName, "cab%d.cab", next->cabinetNumber);
      return next->cabinetNumber > 50 ? -1 : 0;
    };
    JobResult r = runJob(memory, p, t.files);
    ASSERT_TRUE(r.ok) << r.error.code;
    std::vector<Cabinet> set = readSet(memory, "cab1.cab");
    EXPECT_EQ(set.size(), t.cabinets);
    if (t.withinLimit) {
      for (const Cabinet& c : set) EXPECT_LE(c.size, t.maxSize);
    }
    for (const Cabinet& c : set)
      for (const auto& blocks : c.blocks)
        for (const auto& b : blocks) EXPECT_GT(b.compressed, 0u);
    expectSetHoldsJob(memory, "cab1.cab", t.files);
    expectNoLeftovers(memory);
  }
}

// Cabinet limits around the room a cabinet keeps for the names of a next
// one: whether the last cabinet ends in the final flush or in a move after
// a file (folder threshold 0), no cabinet of a set is without data, none
// passes the limit, and the set extracts exactly.
TEST(CabinetSet, NoCabinetWithoutDataAroundTheRoomForNames) {
  struct Job {
    const char* what;
    uint32_t threshold;
    std::vector<JobFile> files;
  } jobs[] = {
      {"one file", wide, {{"a", 1000}}},
      // A full block staged closes the folder after the file, in a move
      // that is not the last.
      {"one file, its folder moved after it", 0, {{"a", 33000}}},
      {"two folders", 0, {{"a", 33000}, {"b", 500}}},
      {"two files in one folder", wide, {{"a", 1000}, {"b", 500}}},
  };
  for (const Job& job : jobs) {
    // The size of the job in one cabinet without a limit.
    MemoryCallbacks whole;
    CabinetParameters wideOpen = setParameters(wide);
    wideOpen.folderThreshold = job.threshold;
    ASSERT_TRUE(runJob(whole, wideOpen, job.files).ok);
    const uint32_t oneCabinet = static_cast<uint32_t>(whole.files.at("cab1.cab").bytes.size());
    for (uint32_t maxSize = oneCabinet - 12; maxSize <= oneCabinet + 14; ++maxSize) {
      SCOPED_TRACE(testing::Message() << job.what << ", limit " << maxSize);
      MemoryCallbacks memory;
      CabinetParameters p = setParameters(maxSize);
      p.folderThreshold = job.threshold;
      p.diskName[0] = '\0';
      JobResult r = runJob(memory, p, job.files);
      ASSERT_TRUE(r.ok) << r.error.code;
      std::vector<Cabinet> set = readSet(memory, "cab1.cab");
      size_t written = 0;
      for (const auto& f : memory.files) written += f.first.find(".cab") != std::string::npos;
      EXPECT_EQ(written, set.size());  // every cabinet is named by its predecessor
      // The final flush keeps no room for names; a move after a file keeps
      // room for names as long as the cabinet's own and two digits more.
      if (maxSize < oneCabinet) {
        EXPECT_GT(set.size(), 1u);
      }
      if (maxSize >= oneCabinet + 12 || (maxSize >= oneCabinet && job.threshold == wide)) {
        EXPECT_EQ(set.size(), 1u);
      }
      for (const Cabinet& c : set) {
        EXPECT_LE(c.size, maxSize);
        size_t blocks = 0;
        for (const auto& b : c.blocks) blocks += b.size();
        EXPECT_GT(blocks, 0u) << "a cabinet without data";
      }
      expectSetHoldsJob(memory, "cab1.cab", job.files);
      if (testing::Test::HasFailure()) return;
    }
  }
}

// nextCabinetFn may change every field of the next record, the reserves
// too; the writer keeps those it was created with for every cabinet of the
// set, whose sizes, offsets and blocks then agree with their headers.
TEST(CabinetSet, ReservesChangedByNextCabinetFnKeepThoseOfTheCreation) {
  struct Case {
    const char* what;
    uint32_t created[3];  // header, folder, data
    uint32_t changed[3];
  } cases[] = {
      {"all three raised from none", {0, 0, 0}, {600, 3, 5}},
      {"all three dropped", {100, 3, 5}, {0, 0, 0}},
      {"header only", {0, 0, 0}, {600, 0, 0}},
      {"folder only", {20, 0, 7}, {20, 200, 7}},
      {"data only", {20, 0, 7}, {20, 0, 255}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    MemoryCallbacks memory;
    memory.onNextCabinet = [&t](CabinetParameters* next, uint32_t) {
      std::snprintf(next->cabinetName, sizeof next->cabinetName, "cab%d.cab", next->cabinetNumber);
      next->headerReserve = t.changed[0];
      next->folderReserve = t.changed[1];
      next->dataReserve = t.changed[2];
      return 0;
    };
    CabinetParameters p = setParameters(40000);
    p.headerReserve = t.created[0];
    p.folderReserve = t.created[1];
    p.dataReserve = t.created[2];
    std::vector<JobFile> files = {{"a", 70000}, {"b", 30000}, {"c", 10, 0x1000}};
    JobResult r = runJob(memory, p, files);
    ASSERT_TRUE(r.ok) << r.error.code;
    std::vector<Cabinet> set = readSet(memory, "cab1.cab");
    ASSERT_GE(set.size(), 3u);
    bool reserves = t.created[0] || t.created[1] || t.created[2];
    for (size_t i = 0; i < set.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(set[i].ok) << set[i].problem;
      EXPECT_LE(set[i].size, 40000u);
      EXPECT_EQ(set[i].hasReserve, reserves);
      EXPECT_EQ(set[i].headerReserve, t.created[0]);
      EXPECT_EQ(set[i].folderReserve, t.created[1]);
      EXPECT_EQ(set[i].dataReserve, t.created[2]);
      for (const auto& blocks : set[i].blocks)
        for (const auto& b : blocks) EXPECT_TRUE(b.checksumOk);
    }
    expectSetHoldsJob(memory, "cab1.cab", files);
  }
}

// With folder threshold 0 a folder moves into the cabinet as soon as it
// holds a block; a flush with askNext must still end that cabinet.
TEST(CabinetSet, ForcedEndAfterTheFolderWasMoved) {
  MemoryCallbacks memory;
  CabinetParameters p = setParameters(wide);
  p.folderThreshold = 0;
  std::vector<JobFile> files = {{"a", 40000, compressNone, 0, attributeArchive, true}, {"b", 100}};
  JobResult r = runJob(memory, p, files);
  ASSERT_TRUE(r.ok) << r.error.code;
  std::vector<Cabinet> set = readSet(memory, "cab1.cab");
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set[0].files.size(), 1u);
  EXPECT_EQ(set[1].files.size(), 1u);
  expectSetHoldsJob(memory, "cab1.cab", files);
}

// LZX folders split across cabinets, their blocks cut at the limits.
TEST(CabinetSet, LzxFoldersSplitAcrossCabinets) {
  for (CompressionType type : {CompressionType(0x0F03), CompressionType(0x1503)}) {
    SCOPED_TRACE(type);
    MemoryCallbacks memory;
    std::vector<JobFile> files = {{"text", 150000, type}, {"noise", 60000, type}, {"tail", 3, type}};
    memory.addSource("text", std::vector<uint8_t>(150000, 'x'));  // compresses: few blocks per cabinet
    CabinetParameters p = setParameters(20000);
    JobResult r = runJob(memory, p, files);
    ASSERT_TRUE(r.ok) << r.error.code;
    std::vector<Cabinet> set = readSet(memory, "cab1.cab");
    EXPECT_GE(set.size(), 3u);
    for (const Cabinet& c : set) EXPECT_LE(c.size, 20000u);
    expectContinuedFoldersEndSplit(set);
    expectCabextractHoldsJob(memory, "cab1.cab", files);
    EXPECT_EQ(liveAllocations(), 0);
  }
}

}  // namespace
