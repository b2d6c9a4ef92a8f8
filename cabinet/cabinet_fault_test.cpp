// Fault injection over a small multi-file stored job that writes a set
// with a forced cabinet end and two folders: every call of every callback
// fails in turn (cabinet_fault_matrix.h).
#include <gtest/gtest.h>

#include "cabinet/cabinet_fault_matrix.h"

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

TEST(CabinetFaults, EveryCallOfEveryCallbackFailing) { runFaultMatrix(jobParameters(), job); }

// Staging files and temporary names that keep failing: after 11 attempts
// the writer gives up with errTempFile, whichever stream it was creating.
TEST(CabinetFaults, PersistentRefusals) {
  CleanRun clean = cleanRun(jobParameters(), job);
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
