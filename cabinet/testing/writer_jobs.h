// Cabinet-writing jobs for tests of any module (link tolvex_cabinet_testing):
// input bytes, a job description run through the in-memory callbacks, and
// checks that a written set holds exactly the job's files, by the tests'
// own reader (stored folders) and by cabextract (any method).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cabinet/testing/cabextract_check.h"
#include "cabinet/testing/cabinet_probe.h"
#include "cabinet/testing/memory_callbacks.h"

// Bytes that do not repeat in any short period.
inline std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  uint32_t state = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

struct JobFile {
  std::string name;  // source path and name in the cabinet
  size_t size;
  CompressionType type = compressNone;
  int execute = 0;
  uint16_t attributes = attributeArchive;
  bool flushAfter = false;  // cabinetFlush with askNext after this file
  bool endFolderAfter = false;  // cabinetEndFolder after this file
};

struct JobResult {
  bool created = false;
  bool ok = false;  // every add and the final flush succeeded
  int destroyResult = -1;
  CabinetError error{};
};

// Adds the job's sources to `memory` and runs create, the adds, a final
// flush without askNext and destroy, with folders compressed on `jobs`
// threads. memory.phase is 0 during create, 1 during the adds and flushes,
// 2 during destroy.
inline JobResult runJob(MemoryCallbacks& memory, const CabinetParameters& parameters,
                        const std::vector<JobFile>& files, int jobs = 1) {
  JobResult result;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!memory.files.count(files[i].name))
      memory.addSource(files[i].name, pattern(files[i].size, static_cast<uint32_t>(i + 1)),
                       static_cast<uint16_t>(0x5A21 + i), static_cast<uint16_t>(0x6C3D - 33 * i), files[i].attributes);
  }
  memory.phase = 0;
  CabinetWriter* writer = memory.create(parameters, &result.error);
  result.created = writer != nullptr;
  if (!writer) return result;
  memory.phase = 1;
  bool ok = jobs == 1 || cabinetSetJobs(writer, jobs) != 0;
  for (const JobFile& f : files) {
    if (!ok) break;
    ok = memory.add(writer, f.name, f.name, f.type, f.execute) != 0;
    if (ok && f.flushAfter) ok = memory.flush(writer, 1) != 0;
    if (ok && f.endFolderAfter) ok = cabinetEndFolder(writer, MemoryCallbacks::nextCabinetFn, MemoryCallbacks::statusFn) != 0;
    if (!ok) break;
  }
  if (ok) ok = memory.flush(writer, 0) != 0;
  result.ok = ok;
  memory.phase = 2;
  result.destroyResult = cabinetDestroy(writer);
  return result;
}

inline std::map<std::string, ExpectedFile> expectedFiles(const MemoryCallbacks& memory,
                                                         const std::vector<JobFile>& files) {
  std::map<std::string, ExpectedFile> expected;
  for (const JobFile& f : files) {
    const MemoryFile& source = memory.files.at(f.name);
    expected[f.name] = ExpectedFile{source.bytes, source.date, source.time,
                                    static_cast<uint16_t>(source.attributes | (f.execute ? attributeExecute : 0))};
  }
  return expected;
}

// The cabinets of a set in order, starting at `first` and following the
// next-cabinet names.
inline std::vector<cabprobe::Cabinet> readSet(const MemoryCallbacks& memory, const std::string& first) {
  std::vector<cabprobe::Cabinet> set;
  std::string name = first;
  while (!name.empty() && memory.files.count(name) && set.size() < 1000) {
    set.push_back(cabprobe::parse(memory.files.at(name).bytes));
    name = set.back().ok && (set.back().flags & 2) ? set.back().nextCabinet : std::string();
  }
  return set;
}

// cabextract lists and extracts exactly the job's files from the set
// starting at `first`.
inline void expectCabextractHoldsJob(const MemoryCallbacks& memory, const std::string& first,
                                     const std::vector<JobFile>& files) {
  std::string dir = makeScratchDirectory("cabtest");
  ASSERT_FALSE(dir.empty());
  saveCabinets(memory, dir);
  EXPECT_TRUE(cabextractMatches(dir, first, expectedFiles(memory, files)));
  std::string ignored;
  runCommand("rm -rf '" + dir + "'", &ignored);
}

// A cabinet whose last folder goes on in the next one (it lists a file
// continued to the next cabinet) ends on the first piece of a split block.
inline void expectContinuedFoldersEndSplit(const std::vector<cabprobe::Cabinet>& set) {
  for (size_t i = 0; i < set.size(); ++i) {
    bool continues = false;
    for (const auto& f : set[i].files) continues |= f.folder == 0xFFFE || f.folder == 0xFFFF;
    if (!continues || set[i].blocks.empty() || set[i].blocks.back().empty()) continue;
    EXPECT_EQ(set[i].blocks.back().back().uncompressed, 0u) << "cabinet " << i;
  }
}

// Both independent readers agree that the set starting at `first` holds
// exactly the job's files.
inline void expectSetHoldsJob(const MemoryCallbacks& memory, const std::string& first,
                              const std::vector<JobFile>& files) {
  std::map<std::string, cabprobe::Extracted> extracted;
  std::string problem;
  std::vector<cabprobe::Cabinet> set = readSet(memory, first);
  expectContinuedFoldersEndSplit(set);
  ASSERT_TRUE(cabprobe::extractStored(set, extracted, problem)) << problem;
  auto expected = expectedFiles(memory, files);
  ASSERT_EQ(extracted.size(), expected.size());
  for (const auto& entry : expected) {
    ASSERT_TRUE(extracted.count(entry.first)) << entry.first;
    const cabprobe::Extracted& e = extracted.at(entry.first);
    EXPECT_EQ(e.bytes, entry.second.bytes) << entry.first;
    EXPECT_EQ(e.date, entry.second.date) << entry.first;
    EXPECT_EQ(e.time, entry.second.time) << entry.first;
    EXPECT_EQ(e.attributes, entry.second.attributes) << entry.first;
  }
  expectCabextractHoldsJob(memory, first, files);
}
