// Single cabinets: header, reserves, folders, file records and data blocks
// read back with the tests' own reader, and checked with cabextract.
#include <gtest/gtest.h>

#include <cstring>

#include "cabinet/testing/writer_jobs.h"

namespace {

using cabprobe::Cabinet;

// Reads one finished cabinet out of the in-memory file table. The lookup uses at(), which throws
// when no file of that name exists, so tests call it only after they have asserted that the job
// succeeded.
Cabinet only(const MemoryCallbacks& memory, const char* name = "cab1.cab") {
  return cabprobe::parse(memory.files.at(name).bytes);
}

// Meant to run once the writer is destroyed, since a live writer still holds its staging streams
// open. The allocation count is a free function rather than a member of memory, so it also covers
// other jobs run earlier in the same test.
void expectNoLeftovers(const MemoryCallbacks& memory) {
  EXPECT_EQ(liveAllocations(), 0);
  EXPECT_EQ(memory.openHandleCount(), 0u);
  EXPECT_TRUE(memory.stagingFilesLeft().empty());
}

// A writer whose cabinet and folders are limited by the format alone, with
// an empty source "empty" to add as often as a case needs.
CabinetWriter* createUnlimited(MemoryCallbacks& memory, CabinetError* error) {
  CabinetParameters p = defaultParameters();
  p.maxCabinetSize = 0x7FFFFFFF;
  p.folderThreshold = 0x7FFFFFFF;
  memory.addSource("empty", {});
  return memory.create(p, error);
}

// Whole groups of four bytes are XORed into the seed as little-endian words, so "abcd" gives
// 0x64636261. The one to three bytes left over are packed the other way round, first byte highest:
// "ab" gives 0x6162, and "efg" after "abcd" adds 0x00656667. Empty input returns the seed
// unchanged, and a seed of all ones gives the complement.
TEST(CabinetChecksum, MatchesTheFormatsExamples) {
  struct Case {
    const char* bytes;
    uint32_t seed;
    uint32_t sum;
  } cases[] = {
      {"", 0, 0},
      {"", 0x12345678, 0x12345678},
      {"a", 0, 0x61},
      {"ab", 0, 0x6162},
      {"abc", 0, 0x00616263},
      {"abcd", 0, 0x64636261},
      {"abcdefg", 0, 0x64636261 ^ 0x00656667},
      {"abcd", 0xFFFFFFFF, ~0x64636261u},
  };
  for (const Case& c : cases) {
    uint32_t n = static_cast<uint32_t>(std::strlen(c.bytes));
    // The writer's function and the test reader's own are held to the same table, so block
    // checksums verified by the reader elsewhere do not rest on the writer's arithmetic.
    EXPECT_EQ(cabinetChecksum(c.bytes, n, c.seed), c.sum) << '"' << c.bytes << '"';
    EXPECT_EQ(cabprobe::checksum(reinterpret_cast<const uint8_t*>(c.bytes), n, c.seed), c.sum) << c.bytes;
  }
}

TEST(CabinetLayout, FlushRightAfterCreateWritesAHeaderOnlyCabinet) {
  MemoryCallbacks memory;
  JobResult r = runJob(memory, defaultParameters(), {});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.destroyResult, 1);
  const auto& bytes = memory.files.at("cab1.cab").bytes;
  ASSERT_EQ(bytes.size(), 36u);
  Cabinet c = only(memory);
  ASSERT_TRUE(c.ok) << c.problem;
  EXPECT_EQ(c.signature, "MSCF");
  EXPECT_EQ(c.size, 36u);
  // File records begin after the header and the folder records. With no folders, no reserves and
  // no neighbour names, that is right at the end of the 36 header bytes.
  EXPECT_EQ(c.filesOffset, 36u);
  // These are 16-bit header fields, so their sum cannot wrap and is zero exactly when each of them
  // is zero.
  EXPECT_EQ(c.folderCount + c.fileCount + c.flags + c.setId + c.index, 0u);
  EXPECT_EQ(c.minor, 3u);
  EXPECT_EQ(c.major, 1u);
  expectNoLeftovers(memory);
}

// The builder's limits: one cabinet, one folder, flags 0, every record in
// folder 0, each file placed once.
TEST(CabinetLayout, StoredFilesWithTheBuildersLimitsGiveOneFolder) {
  MemoryCallbacks memory;
  CabinetParameters p = defaultParameters();
  // Both limits are set far above the 115,536 bytes of the job, so neither the cabinet size nor
  // the folder threshold can split it.
  p.maxCabinetSize = 0x7FFFFFFF;
  p.folderThreshold = 0x7FFFFFFF;
  std::vector<JobFile> files = {{"alpha.bin", 40000},
                                {"empty.txt", 0, compressNone, 0, attributeHidden},
                                {"gamma.dat", 65536, compressNone, 1, attributeReadOnly | attributeArchive},
                                {"delta", 10000, compressNone, 0, attributeSystem}};
  JobResult r = runJob(memory, p, files);
  ASSERT_TRUE(r.ok) << r.error.code;
  EXPECT_EQ(r.destroyResult, 1);
  Cabinet c = only(memory);
  ASSERT_TRUE(c.ok) << c.problem;
  EXPECT_EQ(c.flags, 0u);
  ASSERT_EQ(c.folderCount, 1u);
  // One folder record without a folder reserve takes 8 bytes, and the file records follow it
  // directly.
  EXPECT_EQ(c.filesOffset, 36u + 8u);
  ASSERT_EQ(c.fileCount, 4u);
  // Each offset is the sum of the sizes before it in the folder's uncompressed data. The empty
  // file adds nothing, so gamma.dat shares offset 40,000 with it, and delta starts at 40,000 +
  // 65,536 = 105,536.
  uint32_t offsets[] = {0, 40000, 40000, 105536};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(c.files[i].folder, 0u);
    EXPECT_EQ(c.files[i].offset, offsets[i]) << i;
  }
  // The job entry for gamma.dat has a 1 ahead of its two attributes, and that comes back as the
  // execute bit added to them.
  EXPECT_EQ(c.files[2].attributes, attributeReadOnly | attributeArchive | attributeExecute);
  // 115,536 bytes: three full blocks and the rest, each stored as it is.
  ASSERT_EQ(c.blocks[0].size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(c.blocks[0][i].compressed, c.blocks[0][i].uncompressed);
    // The last block holds 115,536 - 98,304 = 17,232 bytes. Blocks ignore file borders: the first
    // one ends inside alpha.bin and the second takes in its tail and the start of gamma.dat.
    EXPECT_EQ(c.blocks[0][i].uncompressed, i < 3 ? 32768u : 115536u - 3 * 32768u);
  }
  ASSERT_EQ(memory.placements.size(), 4u);
  for (const auto& placed : memory.placements) EXPECT_EQ(placed.continued, 0);
  // The callback that names a following cabinet must not be consulted when everything fits into
  // one.
  EXPECT_TRUE(memory.nextRequests.empty());
  expectSetHoldsJob(memory, "cab1.cab", files);
  expectNoLeftovers(memory);
}

// Which files share a folder: a change of the type word always closes the
// folder; with threshold 0 a folder closes once a block has been staged.
TEST(CabinetLayout, FolderBoundaries) {
  struct Case {
    const char* what;
    uint32_t threshold;
    std::vector<JobFile> files;
    std::vector<uint32_t> folderOfFile;
    std::vector<uint32_t> folderTypes;
  } cases[] = {
      {"three small files share one block",
       0,
       {{"a", 10000}, {"b", 10000}, {"c", 10000}},
       {0, 0, 0},
       {0}},
      {"threshold 0 closes after the first staged block",
       0,
       {{"a", 10000}, {"b", 10000}, {"c", 20000}, {"d", 5000}, {"e", 0}},
       {0, 0, 0, 1, 1},
       {0, 0}},
      {"a file of exactly 65,536 bytes stages two blocks",
       0,
       {{"a", 65536}, {"b", 100}},
       {0, 1},
       {0, 0}},
      {"type words differing outside the method bits",
       0x7FFFFFFF,
       {{"a", 1000, 0x0000}, {"b", 1000, 0x1000}, {"c", 1000, 0x1000}, {"d", 1000, 0x0000}},
       {0, 1, 1, 2},
       {0x0000, 0x1000, 0x0000}},
  };
  // In the second case a and b make 20,000 bytes and c brings the total to 40,000, so a
  // 32,768-byte block is staged while c is added and d opens folder 1. The 5,000 bytes of d stage
  // nothing, so e joins it. In the last case, going back to type 0x0000 opens a third folder
  // instead of rejoining the first.
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    MemoryCallbacks memory;
    CabinetParameters p = defaultParameters();
    p.folderThreshold = t.threshold;
    JobResult r = runJob(memory, p, t.files);
    ASSERT_TRUE(r.ok) << r.error.code;
    Cabinet c = only(memory);
    ASSERT_TRUE(c.ok) << c.problem;
    ASSERT_EQ(c.fileCount, t.files.size());
    for (size_t i = 0; i < t.files.size(); ++i) EXPECT_EQ(c.files[i].folder, t.folderOfFile[i]) << i;
    ASSERT_EQ(c.folderCount, t.folderTypes.size());
    for (size_t i = 0; i < t.folderTypes.size(); ++i) EXPECT_EQ(c.folders[i].type, t.folderTypes[i]);
    expectSetHoldsJob(memory, "cab1.cab", t.files);
  }
}

// The 30,000 bytes stay under one 32,768-byte block, so the block is only produced when the folder
// is closed. The empty last file gets the offset just past the data, which is valid because it has
// no bytes to read there.
TEST(CabinetLayout, ThreeSmallFilesFormOneBlockWithRunningOffsets) {
  MemoryCallbacks memory;
  std::vector<JobFile> files = {{"a", 10000}, {"b", 10000}, {"c", 10000}, {"z", 0}};
  JobResult r = runJob(memory, defaultParameters(), files);
  ASSERT_TRUE(r.ok);
  Cabinet c = only(memory);
  ASSERT_EQ(c.blocks.size(), 1u);
  ASSERT_EQ(c.blocks[0].size(), 1u);
  EXPECT_EQ(c.blocks[0][0].uncompressed, 30000u);
  EXPECT_EQ(c.files[1].offset, 10000u);
  EXPECT_EQ(c.files[2].offset, 20000u);
  EXPECT_EQ(c.files[3].offset, 30000u);
  EXPECT_EQ(c.files[3].size, 0u);
  // Stored data reports each block once, as produced.
  std::vector<MemoryCallbacks::Status> data;
  for (const auto& s : memory.statuses)
    if (s.type == statusFileData) data.push_back(s);
  ASSERT_EQ(data.size(), 1u);
  // The two counts are the compressed and uncompressed sizes of the block, which are equal for
  // stored data.
  EXPECT_EQ(data[0].count1, 30000u);
  EXPECT_EQ(data[0].count2, 30000u);
}

TEST(CabinetLayout, Reserves) {
  struct Case {
    uint32_t header, folder, data;
    std::vector<uint32_t> leadingWrites;  // the cabinet file's first writes
  } cases[] = {
      {0, 0, 5, {36, 4}},
      {600, 0, 0, {36, 4, 256, 256, 88}},
      {1, 255, 255, {36, 4, 1}},
  };
  // A single non-zero reserve is enough for the 4-byte size record to be written after the 36-byte
  // header. The header reserve follows as zeros in pieces of at most 256 bytes, so 600 bytes show
  // up as writes of 256, 256 and 88.
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << t.header << "," << t.folder << "," << t.data);
    MemoryCallbacks memory;
    CabinetParameters p = defaultParameters();
    p.headerReserve = t.header;
    p.folderReserve = t.folder;
    p.dataReserve = t.data;
    p.folderThreshold = 0x7FFFFFFF;
    // The different type word of c forces a second folder. The first holds 50,003 bytes and thus
    // two blocks, so its end has to be worked out from its last block.
    std::vector<JobFile> files = {{"a", 50000}, {"b", 3}, {"c", 20000, 0x1000}};
    JobResult r = runJob(memory, p, files);
    ASSERT_TRUE(r.ok) << r.error.code;
    const auto& bytes = memory.files.at("cab1.cab").bytes;
    Cabinet c = only(memory);
    ASSERT_TRUE(c.ok) << c.problem;
    EXPECT_TRUE(c.hasReserve);
    EXPECT_EQ(c.headerReserve, t.header);
    EXPECT_EQ(c.folderReserve, t.folder);
    EXPECT_EQ(c.dataReserve, t.data);
    EXPECT_TRUE(c.headerReserveZero);
    // The folder reserve is part of each folder record, so it counts once per folder. With
    // reserves 1, 255, 255 the sum is 36 + 4 + 1 + 2 * 263 = 567.
    EXPECT_EQ(c.filesOffset, 36 + 4 + t.header + 2 * (8 + t.folder));
    // Block headers are 8 + data reserve bytes: the first block of each
    // folder starts where the previous folder's data ends.
    ASSERT_EQ(c.folders.size(), 2u);
    const auto& first = c.blocks[0];
    uint32_t end = first.back().at + 8 + t.data + first.back().compressed;
    EXPECT_EQ(c.folders[1].firstBlock, end);
    // Data blocks are the last thing in the file, so the last block of the last folder must end at
    // the final byte.
    EXPECT_EQ(c.blocks[1].back().at + 8 + t.data + c.blocks[1].back().compressed, bytes.size());
    for (const auto& folderBlocks : c.blocks)
      for (const auto& blk : folderBlocks) EXPECT_TRUE(blk.checksumOk);
    // Stops the test before the iterator range below could run past the end of the recorded
    // writes. Only the leading writes are compared; those after them depend on the records and
    // data.
    ASSERT_GE(memory.cabinetWrites.size(), t.leadingWrites.size());
    EXPECT_EQ(std::vector<uint32_t>(memory.cabinetWrites.begin(),
                                    memory.cabinetWrites.begin() + static_cast<long>(t.leadingWrites.size())),
              t.leadingWrites);
    expectSetHoldsJob(memory, "cab1.cab", files);
  }
}

// Path and name are joined as they stand, with no separator put in between, so the path has to
// bring its own slash.
TEST(CabinetLayout, CabinetPathPrefixesTheName) {
  MemoryCallbacks memory;
  CabinetParameters p = defaultParameters();
  std::strcpy(p.cabinetPath, "out/");
  std::strcpy(p.cabinetName, "x.cab");
  JobResult r = runJob(memory, p, {{"a", 10}});
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(memory.files.count("out/x.cab"));
}

// Names of up to 255 characters are kept; a longer one cannot be read back
// when its folder is moved.
TEST(CabinetLayout, NameLengthLimit) {
  // With its terminating zero a 255-character name fills 256 bytes exactly. Longer names fail
  // while staged records are read back during the flush, hence the staging error code rather than
  // a cabinet one, and before a cabinet file is left behind.
  for (size_t length : {255u, 256u, 300u}) {
    SCOPED_TRACE(length);
    MemoryCallbacks memory;
    std::string name(length, 'n');
    JobResult r = runJob(memory, defaultParameters(), {{"x", 100}, {name, 100}});
    if (length == 255) {
      ASSERT_TRUE(r.ok) << r.error.code;
      EXPECT_EQ(only(memory).files[1].name, name);
      expectSetHoldsJob(memory, "cab1.cab", {{"x", 100}, {name, 100}});
    } else {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error.code, errTempFile);
      EXPECT_EQ(r.error.failed, 1);
      EXPECT_EQ(r.destroyResult, 1);
      EXPECT_FALSE(memory.files.count("cab1.cab"));
    }
    expectNoLeftovers(memory);
  }
}

TEST(CabinetLayout, TempNamesAreTriedElevenTimes) {
  struct Case {
    uint64_t refusals;
    bool created;
    uint64_t tempNameCalls;
  } cases[] = {
      {10, true, 10 + 5},  // the eleventh attempt succeeds; then the other four streams
      {11, false, 11},     // the first stream fails; no later stream is attempted
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.refusals);
    MemoryCallbacks memory;
    // Refuses the given number of temporary-name calls, starting with the first. Ten refusals
    // still leave the first stream its eleventh attempt, so 10 + 5 = 15 calls serve five streams;
    // with eleven the count stops at 11.
    memory.failCall(callTempName, 1, t.refusals);
    CabinetError error{};
    CabinetWriter* writer = memory.create(defaultParameters(), &error);
    EXPECT_EQ(writer != nullptr, t.created);
    EXPECT_EQ(memory.calls[callTempName], t.tempNameCalls);
    if (writer) {
      EXPECT_EQ(cabinetDestroy(writer), 1);
    } else {
      EXPECT_EQ(error.code, errTempFile);
      // No name was ever obtained, so there was nothing to open.
      EXPECT_EQ(memory.calls[callOpen], 0u);
    }
    expectNoLeftovers(memory);
  }
}

// Method values other than stored, MSZIP and LZX, among them 15, the
// writer's own mark of a folder without a compressor: each fails with
// errBadCompression after closing the previous folder.
TEST(CabinetLayout, UnknownMethodsFailAfterClosingThePreviousFolder) {
  for (CompressionType word : {CompressionType(2), CompressionType(4), CompressionType(0x000F),
                               CompressionType(0x100F), CompressionType(0x150F)}) {
    SCOPED_TRACE(word);
    MemoryCallbacks memory;
    JobResult r = runJob(memory, defaultParameters(), {{"a", 1000}, {"b", 1000, word}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, errBadCompression);
    // Asserted rather than expected, because the next line indexes the first placement.
    ASSERT_EQ(memory.placements.size(), 1u);  // the first folder was moved first
    EXPECT_EQ(memory.placements[0].name, "a");
    EXPECT_EQ(r.destroyResult, 1);
    expectNoLeftovers(memory);
    // As the first file of the writer, too.
    MemoryCallbacks first;
    // Here no folder is open before the bad type, so the same error must come without any file
    // having been placed.
    r = runJob(first, defaultParameters(), {{"b", 1000, word}});
    EXPECT_EQ(r.error.code, errBadCompression);
    EXPECT_TRUE(first.placements.empty());
    expectNoLeftovers(first);
  }
}

// A file larger than a folder's 65,534 blocks is refused before any of it
// is read; nothing is written.
TEST(CabinetLayout, FileLargerThanAFolderIsRefused) {
  // The sizes are one byte past the limit, the largest 32-bit value, and 2^32, whose low 32 bits
  // are zero: a length cut to 32 bits would pass for an empty file.
  for (uint64_t size : {uint64_t(maxFolderBytes) + 1, uint64_t(0xFFFFFFFF), uint64_t(0x100000000)}) {
    SCOPED_TRACE(size);
    MemoryCallbacks memory;
    memory.addSource("huge", {});
    // The source is registered without bytes and gets its length from zeroTail, so gigabytes need
    // not be held in memory. The size 0 in the job entry below is therefore not the size the
    // writer meets.
    memory.files["huge"].zeroTail = size;
    JobResult r = runJob(memory, defaultParameters(), {{"small", 5000}, {"huge", 0}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, errFormatLimit);
    // The refusal comes from the writer's own limit and not from a failing callback, so there is
    // no detail to pass on.
    EXPECT_EQ(r.error.detail, 0);
    EXPECT_FALSE(memory.files.count("cab1.cab"));
    EXPECT_EQ(r.destroyResult, 1);
    expectNoLeftovers(memory);
  }
}

// A cabinet lists at most 65,535 file records, and numbers its folders
// below the continuation markers 0xFFFD-0xFFFF: the file past either limit
// is refused, and the cabinet of the files before it is sound.
TEST(CabinetLayout, FileAndFolderCountLimits) {
  struct Case {
    const char* what;
    size_t files;
    bool folderPerFile;  // alternating type words give each file its folder
    size_t accepted;
  } cases[] = {
      {"65,535 files", 65535, false, 65535},
      {"one file more", 65536, false, 65535},
      {"65,533 folders", 65533, true, 65533},
      {"one folder more", 65534, true, 65533},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    MemoryCallbacks memory;
    CabinetError error{};
    CabinetWriter* writer = createUnlimited(memory, &error);
    ASSERT_NE(writer, nullptr);
    size_t added = 0;
    for (size_t i = 0; i < t.files; ++i) {
      CompressionType type = t.folderPerFile && i % 2 ? CompressionType(0x1000) : CompressionType(0);
      if (!memory.add(writer, "empty", "f" + std::to_string(i), type)) break;
      ++added;
    }
    EXPECT_EQ(added, t.accepted);
    if (added < t.files) {
      EXPECT_EQ(error.code, errFormatLimit);
      EXPECT_EQ(cabinetDestroy(writer), 1);
      EXPECT_FALSE(memory.files.count("cab1.cab"));
    } else {
      ASSERT_EQ(memory.flush(writer, 0), 1);
      EXPECT_EQ(cabinetDestroy(writer), 1);
      Cabinet c = only(memory);
      ASSERT_TRUE(c.ok) << c.problem;
      EXPECT_EQ(c.fileCount, t.files);
      EXPECT_EQ(c.folderCount, t.folderPerFile ? t.files : 1u);
      EXPECT_EQ(c.files.back().folder, t.folderPerFile ? t.files - 1 : 0u);
      std::string dir = makeScratchDirectory("cabcount");
      saveCabinets(memory, dir);
      std::string output;
      EXPECT_EQ(runCommand("cabextract -t '" + dir + "/cab1.cab' | grep -c ' OK '", &output), 0);
      EXPECT_EQ(std::stoul(output), t.files);
      runCommand("rm -rf '" + dir + "'", &output);
    }
    expectNoLeftovers(memory);
  }
}

// A file too large for the rest of its folder starts a new one: when that
// folder would take the number 0xFFFD, the file is refused before any of it
// is read, as a file opening a folder by its type word is.
TEST(CabinetLayout, AFileMovedToANewFolderPastTheLastNumberIsRefused) {
  MemoryCallbacks memory;
  CabinetError error{};
  CabinetWriter* writer = createUnlimited(memory, &error);
  ASSERT_NE(writer, nullptr);
  memory.addSource("one", {1});
  memory.addSource("huge", {});
  memory.files["huge"].zeroTail = maxFolderBytes;
  for (size_t i = 0; i < 65532; ++i)
    ASSERT_EQ(memory.add(writer, "empty", "f" + std::to_string(i), CompressionType(i % 2 ? 0x1000 : 0)), 1) << i;
  ASSERT_EQ(memory.add(writer, "one", "one", 0), 1);  // folder 0xFFFC
  // Staging any of it would report its data (more than the one byte of the
  // folder before): that stops the writer at once.
  memory.onStatus = [](int type, uint32_t, uint32_t count2) { return type == statusFileData && count2 > 1 ? -1 : 0; };
  EXPECT_EQ(memory.add(writer, "huge", "huge", 0), 0);
  EXPECT_EQ(error.code, errFormatLimit);
  EXPECT_EQ(error.detail, 0);
  EXPECT_EQ(cabinetDestroy(writer), 1);
  EXPECT_FALSE(memory.files.count("cab1.cab"));
  expectNoLeftovers(memory);
}

TEST(CabinetLayout, RefusedParameters) {
  struct Case {
    const char* what;
    uint32_t header, folder, data;
    size_t pathLength, nameLength;
    int createCode, flushCode;
  } cases[] = {
      {"header reserve above 16 bits", 65536, 0, 0, 0, 5, errCabinetFile, 0},
      {"folder reserve above 8 bits", 0, 256, 0, 0, 5, errCabinetFile, 0},
      {"data reserve above 8 bits", 0, 0, 256, 0, 5, errCabinetFile, 0},
      {"path and name of 256 characters", 0, 0, 0, 200, 56, 0, errCabinetFile},
      {"path and name of 255 characters", 0, 0, 0, 200, 55, 0, 0},
  };
  // Reserve sizes are refused when the writer is created. The joined path and name are measured
  // only when the cabinet file is about to be opened, so that case fails at the flush: 200 + 56 =
  // 256 is refused, while 255 leaves room for the terminating zero.
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    MemoryCallbacks memory;
    CabinetParameters p = defaultParameters();
    p.headerReserve = t.header;
    p.folderReserve = t.folder;
    p.dataReserve = t.data;
    std::string path(t.pathLength, 'p'), name(t.nameLength, 'c');
    // The extra byte copies the terminating zero, which also makes a path of length 0 a proper
    // empty string.
    std::memcpy(p.cabinetPath, path.c_str(), path.size() + 1);
    std::memcpy(p.cabinetName, name.c_str(), name.size() + 1);
    JobResult r = runJob(memory, p, {{"a", 100}});
    if (t.createCode) {
      EXPECT_FALSE(r.created);
      EXPECT_EQ(r.error.code, t.createCode);
    } else if (t.flushCode) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error.code, t.flushCode);
    } else {
      EXPECT_TRUE(r.ok);
      EXPECT_TRUE(memory.files.count(path + name));
    }
    expectNoLeftovers(memory);
  }
}

TEST(CabinetLayout, StatusReportsFolderCopyAndCabinetDone) {
  MemoryCallbacks memory;
  JobResult r = runJob(memory, defaultParameters(), {{"a", 70000}});
  ASSERT_TRUE(r.ok);
  const auto& s = memory.statuses;
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.back().type, statusCabinetDone);
  EXPECT_EQ(s.back().count1, 0u);  // no estimate was ever given to nextCabinetFn
  EXPECT_EQ(s.back().count2, memory.files.at("cab1.cab").bytes.size());
  uint64_t uncompressed = 0;
  // The second count is the uncompressed size, so the blocks of 32,768, 32,768 and 4,464 bytes add
  // up to the file's size.
  for (const auto& x : s)
    if (x.type == statusFileData) uncompressed += x.count2;
  EXPECT_EQ(uncompressed, 70000u);
  // The copy into the cabinet file counts up to the expected total.
  uint32_t last = 0, total = 0;
  for (const auto& x : s)
    if (x.type == statusFolderCopy) last = x.count1, total = x.count2;
  // Progress runs on across the file records and the data blocks instead of restarting for each
  // stream, so the final report must reach the announced total exactly.
  EXPECT_EQ(last, total);
}

}  // namespace
