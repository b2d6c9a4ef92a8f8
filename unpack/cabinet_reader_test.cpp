// The cabinet reader on cabinets made byte by byte by the test's own
// builder (tests/support/hand_cabinet.h): what it reads back, and that
// damage of any kind gives an error code, never a crash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/hand_cabinet.h"
#include "unpack/cabinet_checksum.h"
#include "unpack/cabinet_extract.h"
#include "unpack/cabinet_reader.h"

namespace {

// A request for 0 bytes still gets one byte, since calloc may return null for size 0 and
// openCabinet takes null to mean cabOutOfMemory.
void* testAlloc(uint32_t size) { return std::calloc(1, size ? size : 1); }
void testFree(void* p) { std::free(p); }

// The receiver behind the three sink callbacks. onWrite is not told which file its bytes belong
// to, so onBegin leaves the name in `current` for it. Files are keyed by name: two of the same
// name in one cabinet would run together in one string.
struct Collected {
  std::map<std::string, std::string> files;
  std::string current;
  int begun = 0, ended = 0;
};

int onBegin(void* c, uint32_t, const CabinetFile& file) {
  Collected* out = static_cast<Collected*>(c);
  out->current = file.name;
  // The bare lookup creates the entry, so that a file of no bytes, which may get no onWrite at
  // all, still shows up as an empty string.
  out->files[file.name];
  ++out->begun;
  return 0;
}
int onWrite(void* c, const uint8_t* data, uint32_t length) {
  Collected* out = static_cast<Collected*>(c);
  out->files[out->current].append(reinterpret_cast<const char*>(data), length);
  return 0;
}
int onEnd(void* c, uint32_t, const CabinetFile&) {
  ++static_cast<Collected*>(c)->ended;
  return 0;
}

// What is left after a run. closeCabinet has already freed and nulled the record arrays by then,
// so only plain values such as `header` and `stream.limit` may be looked at; a test that needs
// `files` has to open the cabinet itself. `extract` stays cabOk when the open failed, because
// extraction was not tried.
struct Result {
  CabinetStatus open = cabOk, extract = cabOk;
  Cabinet cabinet{};
  Collected collected;
};

// Opens the cabinet at `offset` of `bytes` and, when that works, extracts it.
Result run(const std::vector<uint8_t>& bytes, uint32_t offset = 0, const StreamCipher* cipher = nullptr) {
  Result r;
  MemorySource memory{bytes.data(), static_cast<uint32_t>(bytes.size())};
  r.open = openCabinet(&r.cabinet, makeMemorySource(memory), offset, cipher, testAlloc, testFree);
  if (r.open == cabOk) {
    CabinetSink sink{&r.collected, onBegin, onWrite, onEnd, nullptr};
    r.extract = extractCabinet(&r.cabinet, sink);
  }
  // Also needed after a failed open: readFiles can refuse a record when the folder array is
  // already allocated.
  closeCabinet(&r.cabinet);
  return r;
}

// Bytes that show up misplaced data. i * 31 + salt alone repeats every 256 bytes; the XOR with i
// >> 9 alters it from one 512-byte stretch to the next. With salt 1, byte 0 is 1 and byte 512 is 1
// ^ 1 = 0. The salt keeps the files apart.
std::string pattern(size_t n, int salt) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + salt) ^ (i >> 9));
  return s;
}

// One folder of 70100 bytes, more than the 32768 a cabinet block may hold, so files run across
// blocks. The offsets are 0, 40000, 40000 and 70000: the empty file shares its offset with the
// third, which tests their order within the folder. Other tests rely on these sizes and on the
// length of the names.
std::vector<hand::File> sampleFiles() {
  return {{"first.bin", pattern(40000, 1)}, {"empty.txt", ""}, {"third.txt", pattern(30000, 2)},
          {"sub\\last.dat", pattern(100, 3), 0x1234, 0x5678, 0x21}};
}

TEST(CabinetChecksum, KnownValues) {
  // Whole groups of four are taken as little-endian words, but a shorter tail puts its first byte
  // highest: "abcd" gives 0x64636261, "abc" gives 0x00616263. With no bytes the seed comes back
  // unchanged.
  const uint8_t abcd[] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(cabinetChecksum(abcd, 0, 0x1234), 0x1234u);
  EXPECT_EQ(cabinetChecksum(abcd, 4, 0), 0x64636261u);
  EXPECT_EQ(cabinetChecksum(abcd, 3, 0), 0x00616263u);
  EXPECT_EQ(cabinetChecksum(abcd, 2, 0), 0x6162u);
  EXPECT_EQ(cabinetChecksum(abcd, 1, 0), 0x61u);
}

TEST(CabinetReader, ReadsRecordsAndExtractsFilesAcrossBlocks) {
  std::vector<uint8_t> cab = hand::cabinet(sampleFiles());
  Result r = run(cab);
  ASSERT_EQ(r.open, cabOk);
  ASSERT_EQ(r.extract, cabOk);
  EXPECT_EQ(r.cabinet.header.fileCount, 4);
  EXPECT_EQ(r.cabinet.header.folderCount, 1);
  EXPECT_EQ(r.cabinet.header.cabinetSize, cab.size());
  EXPECT_EQ(r.collected.begun, 4);
  EXPECT_EQ(r.collected.ended, 4);
  for (const hand::File& f : sampleFiles()) EXPECT_EQ(r.collected.files[f.name], f.data) << f.name;
}

TEST(CabinetReader, KeepsDatesTimesAttributes) {
  // Opened here and not through run, which would have released `files` before they could be
  // checked.
  Cabinet cabinet;
  std::vector<uint8_t> cab = hand::cabinet(sampleFiles());
  MemorySource memory{cab.data(), static_cast<uint32_t>(cab.size())};
  ASSERT_EQ(openCabinet(&cabinet, makeMemorySource(memory), 0, nullptr, testAlloc, testFree), cabOk);
  const CabinetFile& last = cabinet.files[3];
  EXPECT_STREQ(last.name, "sub\\last.dat");
  EXPECT_EQ(last.size, 100u);
  EXPECT_EQ(last.folderOffset, 70000u);
  EXPECT_EQ(last.date, 0x1234);
  EXPECT_EQ(last.time, 0x5678);
  EXPECT_EQ(last.attributes, 0x21);
  closeCabinet(&cabinet);
}

TEST(CabinetReader, ReadsReservesAndNeighbourNames) {
  hand::Options o;
  o.headerReserve = 600;
  o.folderReserve = 3;
  o.dataReserve = 5;
  o.previousCabinet = "part0.cab";
  // An empty name still takes its NUL in the cabinet. If the reader did not step over that byte,
  // the next cabinet's name would be read one byte early and come out empty.
  o.previousDisk = "";
  o.nextCabinet = "part2.cab";
  o.nextDisk = "Disk 2";
  o.blockSize = 1000;  // many short blocks, each with a 13-byte header
  std::vector<uint8_t> cab = hand::cabinet(sampleFiles(), o);
  Result r = run(cab);
  ASSERT_EQ(r.open, cabOk);
  // Previous (1), next (2) and reserve (4) together.
  EXPECT_EQ(r.cabinet.header.flags, 7);
  EXPECT_EQ(r.cabinet.header.headerReserve, 600);
  EXPECT_EQ(r.cabinet.header.folderReserve, 3);
  EXPECT_EQ(r.cabinet.header.dataReserve, 5);
  EXPECT_STREQ(r.cabinet.header.previousCabinet, "part0.cab");
  EXPECT_STREQ(r.cabinet.header.previousDisk, "");
  EXPECT_STREQ(r.cabinet.header.nextCabinet, "part2.cab");
  EXPECT_STREQ(r.cabinet.header.nextDisk, "Disk 2");
  // Neighbour names alone do not stop extraction; no file record here is marked as continued.
  ASSERT_EQ(r.extract, cabOk);
  for (const hand::File& f : sampleFiles()) EXPECT_EQ(r.collected.files[f.name], f.data) << f.name;
}

TEST(CabinetReader, StopsAtItsOwnSizeInsideALargerFile) {
  std::vector<uint8_t> file(777, 0xAA);  // what comes before the cabinet in a package
  std::vector<uint8_t> cab = hand::cabinet(sampleFiles());
  file.insert(file.end(), cab.begin(), cab.end());
  file.insert(file.end(), 65536, 0x5C);  // a signature or junk appended afterwards
  Result r = run(file, 777);
  ASSERT_EQ(r.open, cabOk);
  EXPECT_EQ(r.extract, cabOk);
  // The limit starts as everything from offset 777 on, the 65536 appended bytes included;
  // readHeader lowers it to the size in the header.
  EXPECT_EQ(r.cabinet.stream.limit, cab.size());
}

// A stand-in stream cipher (XOR with a running counter) that counts its
// restarts: encrypted cabinets must be read through it front to back.
struct CounterCipher {
  // The whole state: it wraps after 255, and the key byte follows from it alone, so save and
  // restore need just this one byte.
  uint8_t next = 0;
  int restarts = 0, restores = 0;
  uint64_t bytes = 0;  // bytes passed through the cipher
};
void counterRestart(void* c) {
  static_cast<CounterCipher*>(c)->next = 0;
  ++static_cast<CounterCipher*>(c)->restarts;
}
void counterApply(void* c, uint8_t* data, uint32_t length) {
  CounterCipher* k = static_cast<CounterCipher*>(c);
  for (uint32_t i = 0; i < length; ++i) data[i] ^= static_cast<uint8_t>(k->next++ * 13 + 7);
  k->bytes += length;
}
void counterSave(void* c, uint8_t* state) { state[0] = static_cast<CounterCipher*>(c)->next; }
void counterRestore(void* c, const uint8_t* state) {
  static_cast<CounterCipher*>(c)->next = state[0];
  ++static_cast<CounterCipher*>(c)->restores;
}
const StreamCipher counterCipher(CounterCipher* state) {
  return StreamCipher{state, counterRestart, counterApply, counterSave, counterRestore};
}

TEST(CabinetReader, DecryptsAsOneStreamAndRecognisesAWrongKey) {
  std::vector<uint8_t> cab = hand::cabinet(sampleFiles());
  std::vector<uint8_t> encrypted = cab;
  CounterCipher cipherState;
  // XOR undoes itself, so the same function encrypts here and decrypts in the reader.
  counterApply(&cipherState, encrypted.data(), static_cast<uint32_t>(encrypted.size()));
  StreamCipher cipher = counterCipher(&cipherState);
  // Encrypting counted its own bytes, so the counters are cleared. `next` can stay where it is,
  // because streamInit restarts the cipher.
  cipherState.restarts = 0;
  cipherState.bytes = 0;
  Result r = run(encrypted, 0, &cipher);
  ASSERT_EQ(r.open, cabOk);
  ASSERT_EQ(r.extract, cabOk);
  EXPECT_EQ(cipherState.restarts, 1) << "read front to back after the one restart at the start";
  EXPECT_EQ(cipherState.restores, 1) << "the data read again once, from the checkpoint";
  EXPECT_LE(cipherState.bytes, 2 * encrypted.size()) << "the records once, the data blocks twice";
  for (const hand::File& f : sampleFiles()) EXPECT_EQ(r.collected.files[f.name], f.data) << f.name;

  // Deciphering plain bytes garbles them. The key byte is first 0 at position 157 (157 * 13 + 7 =
  // 2048), far behind the header, so no fixed header byte stays right and wrongHeader counts 0,
  // below its 12.
  EXPECT_EQ(run(cab, 0, &cipher).open, cabNotCabinet) << "the wrong key: no cabinet header";
}

TEST(CabinetReader, RefusesInconsistentRecords) {
  std::vector<uint8_t> sound = hand::cabinet(sampleFiles());
  // The low 16 bits of the header's filesOffset, enough for a cabinet with so few records.
  uint32_t files = sound[16] | sound[17] << 8;
  // `bytes` overwrite the sound cabinet from absolute position `at`.
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
    CabinetStatus open, extract;
  };
  // Each of the first three file records takes 26 bytes (16 and a 9-letter name with its NUL), so
  // they start at files, +26, +52 and +78. Thus files + 56 is the third file's folder offset and
  // files + 78 the last one's size. 0x9C20 is 39968, 32 short of the first file's 40000; 0x9C60 is
  // 40032, 32 beyond the third file's offset. A damaged signature still leaves 17 of 18 fixed
  // bytes right, hence cabDamaged and not cabNotCabinet.
  std::vector<Case> cases = {
      {"a damaged signature", 0, {'M', 'S', 'C', 'G'}, cabDamaged, cabOk},
      {"a damaged version", 25, {2}, cabDamaged, cabOk},
      {"no cabinet header at all", 0, std::vector<uint8_t>(36, 0xA5), cabNotCabinet, cabOk},
      {"size beyond the input", 8, {0, 0, 0x10, 0}, cabDamaged, cabOk},
      {"size below a header", 8, {35, 0, 0, 0}, cabDamaged, cabOk},
      {"file records before the folders", 16, {36, 0, 0, 0}, cabDamaged, cabOk},
      {"more files than fit", 28, {0xFF, 0xFF}, cabDamaged, cabOk},
      {"more folders than fit", 26, {0xFF, 0xFF}, cabDamaged, cabOk},
      {"folder index out of range", files + 8, {1, 0}, cabDamaged, cabOk},
      {"file past its folder's data", files + 78, {0, 0, 1, 0}, cabFilesMismatch, cabOk},
      {"file offset overflows", files + 4, {0xFF, 0xFF, 0xFF, 0xFF}, cabDamaged, cabOk},
      {"overlapping files", files + 56, {0, 0, 0, 0}, cabFilesMismatch, cabOk},
      {"the last file cut short", files + 78, {68, 0, 0, 0}, cabFilesMismatch, cabOk},
      {"a file cut short before the next", files, {0x20, 0x9C, 0, 0}, cabFilesMismatch, cabOk},
      {"a file's offset moved on", files + 56, {0x60, 0x9C, 0, 0}, cabFilesMismatch, cabOk},
      {"data offset beyond the cabinet", 36, {0, 0, 0x10, 0}, cabDamaged, cabOk},
      {"more blocks than there are", 40, {9, 0}, cabDamaged, cabOk},
      {"data inside the file records", 36, {static_cast<uint8_t>(files + 20), 0, 0, 0}, cabDamaged, cabOk},
      {"unknown compression", 42, {2, 0}, cabOk, cabUnsupported},
      {"continued file", files + 8, {0xFD, 0xFF}, cabOk, cabNeedsNeighbour},
      {"checksum", sound.size() - 1, {static_cast<uint8_t>(sound.back() ^ 1)}, cabOk, cabChecksumFailed},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> cab = sound;
    for (size_t i = 0; i < c.bytes.size(); ++i) cab[c.at + i] = c.bytes[i];
    Result r = run(cab);
    EXPECT_EQ(r.open, c.open) << c.what;
    if (r.open == cabOk) {
      EXPECT_EQ(r.extract, c.extract) << c.what;
    }
  }
}

// Every truncation and every single damaged byte: the reader must give an
// answer (checked for memory errors in the sanitizer tree). Sizes, names,
// dates and attributes of files are not covered by any checksum, but every
// byte of the data blocks is: damage there must never pass.
TEST(CabinetReader, SurvivesEveryTruncationAndByteFlip) {
  hand::Options o;
  // Small blocks spread the 220 bytes of file data over several block headers, so cuts and flips
  // hit those too.
  o.blockSize = 64;
  o.dataReserve = 2;
  o.nextCabinet = "n.cab";
  std::vector<hand::File> files = {{"a", pattern(150, 4)}, {"b", ""}, {"c", pattern(70, 5)}};
  std::vector<uint8_t> sound = hand::cabinet(files, o);
  // The folder record follows the reserve sizes and the two next names.
  const size_t folderRecord = 36 + 4 + sizeof "n.cab" + 1;
  uint32_t firstBlock = sound[folderRecord] | sound[folderRecord + 1] << 8;
  for (size_t size = 0; size < sound.size(); ++size) {
    std::vector<uint8_t> cut(sound.begin(), sound.begin() + size);
    Result r = run(cut);
    // The header still states the full size, so a cut cabinet fails against the stream's limit,
    // and one cut below 36 bytes fails at the header read.
    EXPECT_TRUE(r.open != cabOk || r.extract != cabOk) << "truncated to " << size;
  }
  for (size_t at = 0; at < sound.size(); ++at) {
    std::vector<uint8_t> cab = sound;
    cab[at] ^= 0x41;
    Result r = run(cab);
    // Before the blocks a flip may go unnoticed, in a file name for example, so there the run only
    // has to come back.
    if (at >= firstBlock) {
      EXPECT_TRUE(r.open != cabOk || r.extract != cabOk) << "data byte " << at;
    }
  }
}

}  // namespace
