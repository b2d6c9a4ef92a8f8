// Folders compressed ahead on several threads: the cabinet is the one the
// same folders give one after another on the caller's thread, byte for
// byte, whatever the number of jobs; sets and failures come out as they do
// without jobs, and nothing is left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "cabinet/testing/fault_matrix.h"

namespace {

constexpr uint32_t wide = 0x7FFFFFFF;
constexpr CompressionType lzx21 = 0x1503;
constexpr CompressionType lzx16 = 0x1003;

CabinetParameters wideParameters() {
  CabinetParameters p = defaultParameters();
  p.maxCabinetSize = wide;
  p.folderThreshold = wide;
  return p;
}

// Text-like bytes that compress, different per seed.
std::vector<uint8_t> words(size_t n, uint32_t seed) {
  static const char* const list[] = {"cabinet ", "folder ", "block ", "stream ", "window ", "match ", "\r\n"};
  std::vector<uint8_t> bytes;
  uint32_t state = seed;
  while (bytes.size() < n) {
    state = state * 1103515245u + 12345u;
    const char* w = list[(state >> 16) % 7];
    bytes.insert(bytes.end(), w, w + std::strlen(w));
  }
  bytes.resize(n);
  return bytes;
}

// Five folders of LZX and stored data, ended by cabinetEndFolder and by
// changes of type.
std::vector<JobFile> folderJob() {
  std::vector<JobFile> files = {
      {"a.txt", 150000, lzx21}, {"b.bin", 70000, lzx21, 0, attributeArchive, false, true},
      {"c.txt", 90000, lzx21},  {"d.txt", 0, lzx21, 1, attributeArchive, false, true},
      {"e.txt", 200000, lzx16}, {"f.bin", 40000, compressNone}, {"g.txt", 33000, lzx21},
  };
  return files;
}

void addSources(MemoryCallbacks& memory, const std::vector<JobFile>& files) {
  for (size_t i = 0; i < files.size(); ++i) {
    bool text = files[i].name.find(".txt") != std::string::npos;
    memory.addSource(files[i].name, text ? words(files[i].size, static_cast<uint32_t>(i + 7))
                                         : pattern(files[i].size, static_cast<uint32_t>(i + 7)));
  }
}

std::map<std::string, std::vector<uint8_t>> cabinetsOf(const MemoryCallbacks& memory) {
  std::map<std::string, std::vector<uint8_t>> cabinets;
  for (const auto& f : memory.files)
    if (f.first.find(".cab") != std::string::npos) cabinets[f.first] = f.second.bytes;
  return cabinets;
}

TEST(CabinetJobs, SameCabinetForAnyNumberOfJobs) {
  std::vector<JobFile> files = folderJob();
  MemoryCallbacks single;
  addSources(single, files);
  JobResult r = runJob(single, wideParameters(), files, 1);
  ASSERT_TRUE(r.ok) << r.error.code;
  auto expected = cabinetsOf(single);
  ASSERT_EQ(expected.size(), 1u);
  cabprobe::Cabinet c = cabprobe::parse(expected.at("cab1.cab"));
  ASSERT_TRUE(c.ok) << c.problem;
  EXPECT_EQ(c.folderCount, 5u);
  expectCabextractHoldsJob(single, "cab1.cab", files);

  for (int jobs : {2, 3, 4, 8}) {
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(testing::Message() << jobs << " jobs, run " << run);
      MemoryCallbacks memory;
      addSources(memory, files);
      r = runJob(memory, wideParameters(), files, jobs);
      ASSERT_TRUE(r.ok) << r.error.code;
      EXPECT_EQ(r.destroyResult, 1);
      EXPECT_TRUE(cabinetsOf(memory) == expected);
      EXPECT_EQ(liveAllocations(), 0);
      EXPECT_TRUE(memory.stagingFilesLeft().empty());
      // Every file is placed once, in the order given.
      ASSERT_EQ(memory.placements.size(), files.size());
      for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(memory.placements[i].name, files[i].name);
    }
  }
}

// Folders compressed ahead still fill a set: they go on in the next
// cabinet where one is full.
TEST(CabinetJobs, SetsExtractExactly) {
  std::vector<JobFile> files = folderJob();
  for (JobFile& f : files) f.type = compressNone;  // the tests' own reader joins stored folders
  for (int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    MemoryCallbacks memory;
    addSources(memory, files);
    CabinetParameters p = wideParameters();
    p.maxCabinetSize = 100000;
    p.dataReserve = 3;
    JobResult r = runJob(memory, p, files, jobs);
    ASSERT_TRUE(r.ok) << r.error.code;
    std::vector<cabprobe::Cabinet> set = readSet(memory, "cab1.cab");
    EXPECT_GE(set.size(), 6u);
    for (const auto& c : set) EXPECT_LE(c.size, 100000u);
    expectSetHoldsJob(memory, "cab1.cab", files);
    EXPECT_EQ(liveAllocations(), 0);
  }
}

// Around the room of a set's last cabinet, where keeping room for a next
// cabinet's names or not decides whether one more cabinet follows: with
// jobs the set, the next-cabinet requests and their estimates are those of
// the caller's thread, for a flush that ends the job and for one that asks
// for the next cabinet.
TEST(CabinetJobs, SetsAroundTheLastCabinetsRoomAsWithoutJobs) {
  struct Case {
    const char* what;
    std::vector<JobFile> files;
  } cases[] = {
      {"two folders, final flush", {{"a", 700, compressNone, 0, attributeArchive, false, true}, {"b", 700}}},
      {"two folders, then a flush asking for the next cabinet",
       {{"a", 700, compressNone, 0, attributeArchive, false, true}, {"b", 700, compressNone, 0, attributeArchive, true},
        {"c", 300}}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    MemoryCallbacks whole;
    JobResult r = runJob(whole, wideParameters(), t.files, 1);
    ASSERT_TRUE(r.ok) << r.error.code;
    const uint32_t oneCabinet = static_cast<uint32_t>(whole.files.at("cab1.cab").bytes.size());
    std::set<size_t> setSizes;  // the limits reach both sides of one more cabinet
    for (uint32_t limit = oneCabinet - 24; limit <= oneCabinet + 24; ++limit) {
      SCOPED_TRACE(limit);
      CabinetParameters p = wideParameters();
      p.maxCabinetSize = limit;
      MemoryCallbacks single;
      ASSERT_TRUE(runJob(single, p, t.files, 1).ok);
      setSizes.insert(cabinetsOf(single).size());
      for (int jobs : {2, 3}) {
        SCOPED_TRACE(testing::Message() << jobs << " jobs");
        MemoryCallbacks memory;
        r = runJob(memory, p, t.files, jobs);
        ASSERT_TRUE(r.ok) << r.error.code;
        EXPECT_EQ(cabinetsOf(memory).size(), cabinetsOf(single).size());
        EXPECT_TRUE(cabinetsOf(memory) == cabinetsOf(single));
        EXPECT_EQ(memory.nextEstimates, single.nextEstimates);
        EXPECT_EQ(liveAllocations(), 0);
      }
    }
    EXPECT_GE(setSizes.size(), 2u);
  }
}

// A failure in a folder compressed ahead is reported by the call that
// moves the folder, with the failing callback's code and detail; a stop
// request ends every job; nothing is left behind either way.
TEST(CabinetJobs, FailuresSurfaceAndLeaveNothing) {
  struct Case {
    const char* what;
    bool openFails;
    bool stop;
    int code;
  } cases[] = {
      {"a source that cannot be opened", true, false, errOpenSource},
      {"a stop request", false, true, errUserAbort},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    std::vector<JobFile> files = folderJob();
    MemoryCallbacks memory;
    addSources(memory, files);
    if (t.openFails) memory.failCall(callOpenInfo, 3);
    if (t.stop) {
      memory.onStatus = [](int type, uint32_t, uint32_t count2) { return type == statusFileData && count2 ? -1 : 0; };
    }
    JobResult r = runJob(memory, wideParameters(), files, 4);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, t.code);
    EXPECT_EQ(r.error.failed, 1);
    if (t.openFails) {
      EXPECT_EQ(r.error.detail, 4242);
    }
    EXPECT_EQ(r.destroyResult, 1);
    EXPECT_FALSE(memory.files.count("cab1.cab"));
    EXPECT_EQ(liveAllocations(), 0);
    EXPECT_EQ(memory.openHandleCount(), 0u);
    EXPECT_TRUE(memory.stagingFilesLeft().empty());
  }
}

// Every call of every callback failing in turn, with three folders
// compressed at once into a set: the code the call's contract names,
// nothing left behind, and where the writer recovers the same cabinets.
TEST(CabinetJobs, EveryCallOfEveryCallbackFailing) {
  CabinetParameters p = wideParameters();
  p.maxCabinetSize = 50000;
  p.dataReserve = 2;
  std::vector<JobFile> job = {{"a", 40000, compressMszip}, {"b", 0, compressMszip, 1, attributeArchive, false, true},
                              {"c", 30000, compressNone, 0, attributeReadOnly, false, true},
                              {"d", 20000, compressMszip}, {"e", 3000, compressNone}};
  runFaultMatrix(p, job, {errOutOfMemory, errCompressor}, false, 3);
}

// Jobs are set before the first file; a writer destroyed with folders
// still compressing waits for them and removes their staging files.
TEST(CabinetJobs, SetFirstAndDestroyedMidway) {
  MemoryCallbacks memory;
  std::vector<JobFile> files = folderJob();
  addSources(memory, files);
  CabinetError error{};
  CabinetWriter* writer = memory.create(wideParameters(), &error);
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(cabinetSetJobs(writer, 4), 1);
  EXPECT_EQ(cabinetSetJobs(writer, 2), 0);
  for (const JobFile& f : files) {
    ASSERT_EQ(memory.add(writer, f.name, f.name, f.type), 1);
    if (f.endFolderAfter) {
      ASSERT_EQ(cabinetEndFolder(writer, MemoryCallbacks::nextCabinetFn, MemoryCallbacks::statusFn), 1);
    }
  }
  EXPECT_EQ(cabinetDestroy(writer), 1);
  EXPECT_FALSE(memory.files.count("cab1.cab"));
  EXPECT_EQ(liveAllocations(), 0);
  EXPECT_TRUE(memory.stagingFilesLeft().empty());

  MemoryCallbacks late;
  addSources(late, files);
  writer = late.create(wideParameters(), &error);
  ASSERT_EQ(late.add(writer, "a.txt", "a.txt", lzx21), 1);
  EXPECT_EQ(cabinetSetJobs(writer, 4), 0);
  ASSERT_EQ(late.flush(writer, 0), 1);
  EXPECT_EQ(cabinetDestroy(writer), 1);
}

}  // namespace
