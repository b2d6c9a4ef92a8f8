// The fault matrix, for any module's cabinet-writing tests (an LZX or
// MSZIP job exercises its compressor's paths too): a job runs once
// cleanly to count the calls of each callback, then once for every call
// of every callback with that one call failing. The writer must report the
// code its contract names (or recover where it retries, or ignore the
// result where it promises to), and cabinetDestroy must still close and
// delete every staging file, remove any incomplete cabinet, and leak
// nothing.
#pragma once

#include <algorithm>
#include <iterator>

#include "cabinet/testing/writer_jobs.h"

// -1: the job is expected to succeed regardless of the fault.
inline int expectedFaultCode(CallbackKind kind, FileRole role) {
  switch (kind) {
    case callAlloc: return errOutOfMemory;
    case callOpen: return role == roleCabinet ? errCabinetFile : -1;  // staging opens are retried
    case callTempName: return -1;
    case callRead: return role == roleSource ? errReadSource : errTempFile;
    case callWrite: return role == roleCabinet ? errCabinetFile : errTempFile;
    // A source that cannot be sized is read all the same; one that cannot
    // be put back to its start after sizing cannot be read.
    case callSeek:
      return role == roleSourceEnd ? -1 : role == roleSource ? errReadSource
                                        : role == roleCabinet ? errCabinetFile : errTempFile;
    case callClose: return role == roleSource ? -1 : role == roleCabinet ? errCabinetFile : errTempFile;
    case callDelete: return errTempFile;
    case callFilePlaced:
    case callNextCabinet:
    case callStatus: return errUserAbort;
    case callOpenInfo: return errOpenSource;
    default: return 0;
  }
}

inline bool faultReportsDetail(CallbackKind kind) {
  return kind == callOpen || kind == callRead || kind == callWrite || kind == callClose || kind == callSeek ||
         kind == callDelete || kind == callOpenInfo;
}

struct CleanRun {
  uint64_t calls[callKindCount] = {};
  std::map<std::string, std::vector<uint8_t>> cabinets;
};

inline CleanRun cleanRun(const CabinetParameters& parameters, const std::vector<JobFile>& job, int jobs = 1) {
  MemoryCallbacks memory;
  JobResult r = runJob(memory, parameters, job, jobs);
  EXPECT_TRUE(r.ok) << r.error.code;
  CleanRun clean;
  std::copy(std::begin(memory.calls), std::end(memory.calls), clean.calls);
  for (const auto& f : memory.files)
    if (f.first.find(".cab") != std::string::npos) clean.cabinets[f.first] = f.second.bytes;
  return clean;
}

// What must hold after any run, failed or not.
inline void expectCleanEnd(const MemoryCallbacks& memory, const JobResult& r, CallbackKind kind) {
  EXPECT_EQ(liveAllocations(), 0);
  EXPECT_EQ(memory.openHandleCount(), 0u);
  // Only a staging file whose own deletion was made to fail may remain.
  bool deleteFault = kind == callDelete && memory.faultHit && memory.faultRole == roleStaging;
  EXPECT_LE(memory.stagingFilesLeft().size(), deleteFault ? 1u : 0u);
  for (const auto& f : memory.files) {
    if (f.first.find(".cab") == std::string::npos) continue;
    cabprobe::Cabinet c = cabprobe::parse(f.second.bytes);
    EXPECT_TRUE(c.ok && c.signature == "MSCF") << f.first << " left incomplete: " << c.problem;
  }
  EXPECT_EQ(r.destroyResult, r.created ? (memory.faultHit && memory.faultPhase == 2 ? 0 : 1) : -1);
}

// `allocCodes`: the codes a refused allocation may give (a compressor that
// cannot get its memory reports errCompressor). With `silentFaults` the
// failing calls give no detail while the calls that succeed write one:
// every failure must then report detail 0, never a stale one. With `jobs`
// the folders are compressed on threads: the calls of one kind come in
// another order from run to run, but their number and the cabinets do not.
inline void runFaultMatrix(const CabinetParameters& parameters, const std::vector<JobFile>& job,
                           std::vector<int> allocCodes = {errOutOfMemory}, bool silentFaults = false,
                           int jobs = 1) {
  CleanRun clean = cleanRun(parameters, job, jobs);
  ASSERT_FALSE(clean.cabinets.empty());
  for (int kindValue = 0; kindValue < callKindCount; ++kindValue) {
    auto kind = static_cast<CallbackKind>(kindValue);
    for (uint64_t k = 1; k <= clean.calls[kind]; ++k) {
      SCOPED_TRACE(testing::Message() << callbackKindName(kind) << " call " << k);
      MemoryCallbacks memory;
      memory.silentFaults = silentFaults;
      memory.failCall(kind, k);
      JobResult r = runJob(memory, parameters, job, jobs);
      ASSERT_TRUE(memory.faultHit);
      int expected = memory.faultPhase == 2 ? -1 : expectedFaultCode(kind, memory.faultRole);
      if (expected == -1) {
        EXPECT_TRUE(r.ok) << "failed with " << r.error.code;
        for (const auto& cab : clean.cabinets) {
          ASSERT_TRUE(memory.files.count(cab.first)) << cab.first;
          EXPECT_EQ(memory.files.at(cab.first).bytes, cab.second) << cab.first;
        }
      } else {
        EXPECT_FALSE(r.ok);
        if (kind == callAlloc) {
          EXPECT_NE(std::find(allocCodes.begin(), allocCodes.end(), r.error.code), allocCodes.end())
              << r.error.code;
        } else {
          EXPECT_EQ(r.error.code, expected);
        }
        EXPECT_EQ(r.error.failed, 1);
        if (silentFaults) {
          EXPECT_EQ(r.error.detail, 0);
        } else if (faultReportsDetail(kind)) {
          EXPECT_EQ(r.error.detail, 4242);
        }
      }
      expectCleanEnd(memory, r, kind);
      if (testing::Test::HasFailure()) return;  // one broken case is enough to read
    }
  }
}
