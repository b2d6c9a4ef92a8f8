// Fault injection over a small multi-file stored job that writes a set
// with a forced cabinet end and two folders: every call of every callback
// fails in turn (cabinet_fault_matrix.h).
#include <gtest/gtest.h>

#include "cabinet/testing/fault_matrix.h"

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

TEST(CabinetFaults, EveryCallOfEveryCallbackFailing) {
  // The job reaches every callback and writes a set.
  CleanRun clean = cleanRun(jobParameters(), job);
  EXPECT_GT(clean.cabinets.size(), 2u);
  for (int kind = 0; kind < callKindCount; ++kind)
    EXPECT_GT(clean.calls[kind], 0u) << callbackKindName(static_cast<CallbackKind>(kind));
  runFaultMatrix(jobParameters(), job);
}

// Failing calls that write no detail after calls that succeeded with one:
// the detail is set to 0 before every call, so no stale value is reported.
TEST(CabinetFaults, FailuresWithoutADetailReportZero) {
  runFaultMatrix(jobParameters(), job, {errOutOfMemory}, true);
}

// The same with the LZX compressor (smallest window): its frames reach the
// writer through the delivery callback, whose failures must surface with
// their own codes.
TEST(CabinetFaults, EveryCallOfEveryCallbackFailingWithLzx) {
  const CompressionType lzx15 = 0x0F03;
  std::vector<JobFile> lzxJob = {{"a", 40000, lzx15}, {"b", 0, lzx15}, {"c", 70000, lzx15, 0, 0, true},
                                 {"d", 1000, compressNone}};
  CabinetParameters p = jobParameters();
  p.maxCabinetSize = 30000;
  runFaultMatrix(p, lzxJob, {errOutOfMemory, errCompressor});
}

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
