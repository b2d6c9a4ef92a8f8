// Fault injection: in a small multi-file job that writes a set with a
// forced cabinet end and two folders, the k-th call of each callback fails
// in turn, for every k the job reaches. The writer must report the code its
// contract names (or recover where it retries, or ignore the result where
// it promises to), and cabinetDestroy must still close and delete every
// staging file, remove any incomplete cabinet, and leak nothing.
#include <gtest/gtest.h>

#include "cabinet/cabinet_test_support.h"

namespace {

const std::vector<JobFile> job = {
    {"a", 40000},
    {"b", 0, compressNone, 1},
    {"c", 70000, compressNone, 0, attributeReadOnly, true},  // flush with askNext after it
    {"d", 1000, 0x1000},                                   // a new folder
    {"e", 20000, 0x1000},
};

CabinetParameters jobParameters() {
  CabinetParameters p = defaultParameters();
  p.maxCabinetSize = 60000;
  p.folderThreshold = 0x7FFFFFFF;
  p.dataReserve = 4;
  return p;
}

// -1: the job is expected to succeed regardless of the fault.
int expectedCode(CallbackKind kind, FileRole role) {
  switch (kind) {
    case callAlloc: return errOutOfMemory;
    case callOpen: return role == roleCabinet ? errCabinetFile : -1;  // staging opens are retried
    case callTempName: return -1;
    case callRead: return role == roleSource ? errReadSource : errTempFile;
    case callWrite:
    case callSeek: return role == roleCabinet ? errCabinetFile : errTempFile;
    case callClose:
      return role == roleSource ? -1 : role == roleCabinet ? errCabinetFile : errTempFile;
    case callDelete: return errTempFile;
    case callFilePlaced:
    case callNextCabinet:
    case callStatus: return errUserAbort;
    case callOpenInfo: return errOpenSource;
    default: return 0;
  }
}

bool reportsDetail(CallbackKind kind) {
  return kind == callOpen || kind == callRead || kind == callWrite || kind == callClose || kind == callSeek ||
         kind == callDelete || kind == callOpenInfo;
}

struct Clean {
  uint64_t calls[callKindCount] = {};
  std::map<std::string, std::vector<uint8_t>> cabinets;
};

Clean cleanRun() {
  MemoryCallbacks memory;
  JobResult r = runJob(memory, jobParameters(), job);
  EXPECT_TRUE(r.ok);
  Clean clean;
  std::copy(std::begin(memory.calls), std::end(memory.calls), clean.calls);
  for (const auto& f : memory.files)
    if (f.first.find(".cab") != std::string::npos) clean.cabinets[f.first] = f.second.bytes;
  return clean;
}

// What must hold after any run, failed or not.
void expectCleanEnd(const MemoryCallbacks& memory, const JobResult& r, CallbackKind kind) {
  EXPECT_EQ(liveAllocations(), 0);
  EXPECT_EQ(memory.openHandleCount(), 0u);
  std::vector<std::string> left = memory.stagingFilesLeft();
  // Only a staging file whose own deletion was made to fail may remain.
  bool deleteFault = kind == callDelete && memory.faultHit && memory.faultRole == roleStaging;
  EXPECT_LE(left.size(), deleteFault ? 1u : 0u);
  for (const auto& f : memory.files) {
    if (f.first.find(".cab") == std::string::npos) continue;
    cabprobe::Cabinet c = cabprobe::parse(f.second.bytes);
    EXPECT_TRUE(c.ok && c.signature == "MSCF") << f.first << " left incomplete: " << c.problem;
  }
  EXPECT_EQ(r.destroyResult, r.created ? (memory.faultHit && memory.faultPhase == 2 ? 0 : 1) : -1);
}

TEST(CabinetFaults, EveryCallOfEveryCallbackFailing) {
  Clean clean = cleanRun();
  ASSERT_GT(clean.cabinets.size(), 2u);
  for (int kindValue = 0; kindValue < callKindCount; ++kindValue) {
    auto kind = static_cast<CallbackKind>(kindValue);
    ASSERT_GT(clean.calls[kind], 0u) << callbackKindName(kind);
    for (uint64_t k = 1; k <= clean.calls[kind]; ++k) {
      SCOPED_TRACE(testing::Message() << callbackKindName(kind) << " call " << k);
      MemoryCallbacks memory;
      memory.failCall(kind, k);
      JobResult r = runJob(memory, jobParameters(), job);
      ASSERT_TRUE(memory.faultHit);
      int expected = memory.faultPhase == 2 ? -1 : expectedCode(kind, memory.faultRole);
      if (expected == -1) {
        EXPECT_TRUE(r.ok) << "failed with " << r.error.code;
        for (const auto& cab : clean.cabinets) {
          ASSERT_TRUE(memory.files.count(cab.first)) << cab.first;
          EXPECT_EQ(memory.files.at(cab.first).bytes, cab.second) << cab.first;
        }
      } else {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error.code, expected);
        EXPECT_EQ(r.error.failed, 1);
        if (reportsDetail(kind)) {
          EXPECT_EQ(r.error.detail, 4242);
        }
      }
      expectCleanEnd(memory, r, kind);
      if (testing::Test::HasFailure()) return;  // one broken case is enough to read
    }
  }
}

// Staging files and temporary names that keep failing: after 11 attempts
// the writer gives up with errTempFile, whichever stream it was creating.
TEST(CabinetFaults, PersistentRefusals) {
  Clean clean = cleanRun();
  for (CallbackKind kind : {callOpen, callTempName}) {
    for (uint64_t k = 1; k <= clean.calls[kind]; ++k) {
      SCOPED_TRACE(testing::Message() << callbackKindName(kind) << " from call " << k);
      MemoryCallbacks memory;
      memory.failCall(kind, k, MemoryCallbacks::failAlways);
      JobResult r = runJob(memory, jobParameters(), job);
      if (!memory.faultHit || memory.faultPhase == 2) continue;
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error.code, memory.faultRole == roleCabinet ? errCabinetFile : errTempFile);
      EXPECT_EQ(liveAllocations(), 0);
      EXPECT_EQ(memory.openHandleCount(), 0u);
      EXPECT_TRUE(memory.stagingFilesLeft().empty());
      if (testing::Test::HasFailure()) return;
    }
  }
}

// The folder pair, the cabinet's three and a move's carry-over pair: never
// more than seven staging files exist at once.
TEST(CabinetFaults, AtMostSevenStagingFiles) {
  MemoryCallbacks memory;
  JobResult r = runJob(memory, jobParameters(), job);
  ASSERT_TRUE(r.ok);
  EXPECT_LE(memory.peakStagingFiles(), 7u);
  EXPECT_GE(memory.peakStagingFiles(), 5u);
}

}  // namespace
