// The cabinet reader on cabinets of many folders (tests/support/
// hostile_cabinets.h): folders that share, overlap or reorder their data
// are refused before any file is handed out, with their own messages; sound
// ones read back, and an encrypted cabinet passes through its cipher at
// most twice, however its folders lie.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/hostile_cabinets.h"
#include "unpack/cabinet_extract.h"
#include "unpack/cabinet_reader.h"

namespace {

void* testAlloc(uint32_t size) { return std::calloc(1, size ? size : 1); }
void testFree(void* p) { std::free(p); }

struct Collected {
  std::map<std::string, std::string> files;
  std::string current;
};
int onBegin(void* c, uint32_t, const CabinetFile& file) {
  static_cast<Collected*>(c)->current = file.name;
  static_cast<Collected*>(c)->files[file.name];
  return 0;
}
int onWrite(void* c, const uint8_t* data, uint32_t length) {
  Collected* out = static_cast<Collected*>(c);
  out->files[out->current].append(reinterpret_cast<const char*>(data), length);
  return 0;
}
int onEnd(void*, uint32_t, const CabinetFile&) { return 0; }

// XOR with a running counter; counts what passes through it.
struct CountingCipher {
  uint32_t next = 0;
  int restarts = 0;
  uint64_t bytes = 0;
};
void countingRestart(void* c) {
  static_cast<CountingCipher*>(c)->next = 0;
  ++static_cast<CountingCipher*>(c)->restarts;
}
void countingApply(void* c, uint8_t* data, uint32_t length) {
  CountingCipher* k = static_cast<CountingCipher*>(c);
  for (uint32_t i = 0; i < length; ++i) data[i] ^= static_cast<uint8_t>((k->next++ * 29) >> 3);
  k->bytes += length;
}
void countingSave(void* c, uint8_t* state) {
  uint32_t next = static_cast<CountingCipher*>(c)->next;
  for (int i = 0; i < 4; ++i) state[i] = static_cast<uint8_t>(next >> (8 * i));
}
void countingRestore(void* c, const uint8_t* state) {
  static_cast<CountingCipher*>(c)->next = state[0] | state[1] << 8 | state[2] << 16 | uint32_t{state[3]} << 24;
}

struct Outcome {
  CabinetStatus open = cabOk, extract = cabOk;
  Collected collected;
  uint64_t cipherBytes = 0;
  int restarts = 0;
};

// Opens and, when that works, extracts; encrypted first when asked.
Outcome read(std::vector<uint8_t> bytes, bool encrypt = false) {
  Outcome o;
  CountingCipher state;
  StreamCipher cipher{&state, countingRestart, countingApply, countingSave, countingRestore};
  if (encrypt) {
    countingApply(&state, bytes.data(), static_cast<uint32_t>(bytes.size()));
    state = CountingCipher{};
  }
  MemorySource memory{bytes.data(), static_cast<uint32_t>(bytes.size())};
  Cabinet cabinet;
  o.open = openCabinet(&cabinet, makeMemorySource(memory), 0, encrypt ? &cipher : nullptr, testAlloc, testFree);
  if (o.open == cabOk) {
    CabinetSink sink{&o.collected, onBegin, onWrite, onEnd, nullptr};
    o.extract = extractCabinet(&cabinet, sink);
  }
  closeCabinet(&cabinet);
  o.cipherBytes = state.bytes;
  o.restarts = state.restarts;
  return o;
}

// cabextract's own verdict on the cabinet (0 when it tests sound).
int cabextractTest(const std::vector<uint8_t>& bytes, const std::string& tag) {
  // Each test process its own name: the native and the sanitizer tests run side by side.
  std::string path = ::testing::TempDir() + "layout-" + std::to_string(getpid()) + "-" + tag + ".cab";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return -1;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  int status = std::system(("cabextract -q -t '" + path + "' >/dev/null 2>&1").c_str());
  std::remove(path.c_str());
  return status;
}

std::vector<uint8_t> twoBlocks(std::vector<uint8_t>* first, std::vector<uint8_t>* second) {
  *first = hostile::storedBlock(std::string(300, 'p'));
  *second = hostile::storedBlock(std::string(200, 'q'));
  std::vector<uint8_t> data = *first;
  data.insert(data.end(), second->begin(), second->end());
  return data;
}

TEST(CabinetLayout, RefusesFoldersThatShareOverlapOrRunOutOfOrder) {
  std::vector<uint8_t> first, second;
  std::vector<uint8_t> data = twoBlocks(&first, &second);
  uint32_t secondAt = static_cast<uint32_t>(first.size());
  std::vector<hostile::File> files = {{300, 0, 0, "p.txt"}, {200, 0, 1, "q.txt"}};
  struct Case {
    const char* what;
    std::vector<hostile::Folder> folders;
    CabinetStatus open;
    const char* message;
  };
  std::vector<Case> cases = {
      {"sound", {{0, 1, 0}, {secondAt, 1, 0}}, cabOk, "sound"},
      {"both folders on one block", {{0, 1, 0}, {0, 1, 0}}, cabFoldersOverlap,
       "refused: two folders of the cabinet claim the same data"},
      {"the second folder inside the first one's block", {{0, 1, 0}, {20, 1, 0}}, cabFoldersOverlap,
       "refused: two folders of the cabinet claim the same data"},
      {"the first folder's data after the second's", {{secondAt, 1, 0}, {0, 1, 0}}, cabFoldersOutOfOrder,
       "refused: the cabinet's folders are not stored in order"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> cab = hostile::cabinet(c.folders, files, data);
    for (bool encrypt : {false, true}) {
      Outcome o = read(cab, encrypt);
      EXPECT_EQ(o.open, c.open) << c.what << (encrypt ? ", encrypted" : "");
      EXPECT_STREQ(cabinetStatusText(o.open), c.message) << c.what;
      if (c.open == cabOk) {
        EXPECT_EQ(o.extract, cabOk) << c.what;
        EXPECT_EQ(o.collected.files["p.txt"], std::string(300, 'p'));
        EXPECT_EQ(o.collected.files["q.txt"], std::string(200, 'q'));
      } else {
        EXPECT_TRUE(o.collected.files.empty()) << c.what << ": refused before any file";
      }
    }
    if (c.open == cabOk) {
      EXPECT_EQ(cabextractTest(cab, "sound"), 0);
    }
  }
}

// The read-back cases that made the readers slow: every byte of the
// encrypted cabinet passes through the cipher at most twice (the records
// once, the data blocks once to check where they lie and once to decode),
// and folders that share their data are refused from the records alone.
TEST(CabinetLayout, AnEncryptedCabinetIsDecryptedAtMostTwice) {
  std::vector<uint8_t> shared = hostile::sharedBlock(2000, 1 << 20, 5120);
  Outcome refused = read(shared, true);
  EXPECT_EQ(refused.open, cabFoldersOverlap);
  EXPECT_LT(refused.cipherBytes, shared.size() / 4) << "refused before the filler is decrypted";

  std::vector<uint8_t> bomb = hostile::expansionBomb(2000, 256);
  EXPECT_LT(bomb.size(), 150000u) << "a small cabinet";
  EXPECT_EQ(read(bomb, false).open, cabFoldersOverlap) << "2,000 folders expanding the same 8 MB of zeros";

  std::vector<uint8_t> many = hostile::manyFolders(65532, 8);
  Outcome sound = read(many, true);
  ASSERT_EQ(sound.open, cabOk);
  EXPECT_EQ(sound.extract, cabOk);
  EXPECT_EQ(sound.collected.files.size(), 65532u);
  EXPECT_EQ(sound.collected.files["m65531.bin"], std::string(8, 'a' + 65531 % 26));
  EXPECT_LE(sound.cipherBytes, 2 * many.size());
  EXPECT_EQ(sound.restarts, 1);
  EXPECT_EQ(cabextractTest(many, "many"), 0);
}

// Files listed in any order are delivered with their own folder's data; a
// record continued both ways needs a cabinet of one folder.
TEST(CabinetLayout, GroupsFilesByFolderWhateverTheirOrder) {
  std::vector<uint8_t> first, second;
  std::vector<uint8_t> data = twoBlocks(&first, &second);
  std::vector<hostile::Folder> folders = {{0, 1, 0}, {static_cast<uint32_t>(first.size()), 1, 0}};
  std::vector<hostile::File> files = {
      {100, 100, 1, "q-late.txt"}, {100, 0, 0, "p-early.txt"}, {100, 0, 1, "q-early.txt"}, {200, 100, 0, "p-late.txt"}};
  std::vector<uint8_t> cab = hostile::cabinet(folders, files, data);
  Outcome o = read(cab);
  ASSERT_EQ(o.open, cabOk);
  ASSERT_EQ(o.extract, cabOk);
  EXPECT_EQ(o.collected.files["p-early.txt"], std::string(100, 'p'));
  EXPECT_EQ(o.collected.files["p-late.txt"], std::string(200, 'p'));
  EXPECT_EQ(o.collected.files["q-early.txt"], std::string(100, 'q'));
  EXPECT_EQ(o.collected.files["q-late.txt"], std::string(100, 'q'));
  EXPECT_EQ(cabextractTest(cab, "grouped"), 0);

  files[0].folder = 0xFFFF;
  EXPECT_EQ(read(hostile::cabinet(folders, files, data)).open, cabDamaged);
}

// Folders of different methods one after the other each decode on their
// own: a folder never sees the history of the folder before it, also when
// the decoder is kept from one folder to the next.
TEST(CabinetLayout, EachFolderDecodesWithoutTheHistoryOfTheOneBefore) {
  std::vector<uint8_t> zeros = hostile::mszipZeroBlock(), stored = hostile::storedBlock("stored");
  // A block whose first item is a match: it needs 258 bytes of history.
  deflatetest::DeflateWriter w;
  w.bits(1, 1);
  w.bits(1, 2);
  w.fixedMatch(258, 1);
  w.fixedSymbol(256);
  std::vector<uint8_t> payload = {'C', 'K'}, bits = w.finish();
  payload.insert(payload.end(), bits.begin(), bits.end());
  std::vector<uint8_t> needsHistory = hostile::block(payload, 258);

  auto cabinetOf = [](const std::vector<std::vector<uint8_t>>& blocks, const std::vector<uint16_t>& methods,
                      const std::vector<uint32_t>& sizes) {
    std::vector<uint8_t> data;
    std::vector<hostile::Folder> folders;
    std::vector<hostile::File> files;
    for (size_t i = 0; i < blocks.size(); ++i) {
      folders.push_back({static_cast<uint32_t>(data.size()), 1, methods[i]});
      data.insert(data.end(), blocks[i].begin(), blocks[i].end());
      files.push_back({sizes[i], 0, static_cast<uint16_t>(i), "f" + std::to_string(i)});
    }
    return hostile::cabinet(folders, files, data);
  };
  std::vector<uint8_t> mixed = cabinetOf({zeros, stored, zeros, zeros}, {1, 0, 1, 1}, {32768, 6, 32768, 32768});
  Outcome o = read(mixed);
  ASSERT_EQ(o.open, cabOk);
  ASSERT_EQ(o.extract, cabOk);
  EXPECT_EQ(o.collected.files["f1"], "stored");
  EXPECT_EQ(o.collected.files["f3"], std::string(32768, '\0'));
  EXPECT_EQ(cabextractTest(mixed, "mixed"), 0);

  Outcome fresh = read(cabinetOf({zeros, needsHistory}, {1, 1}, {32768, 258}));
  EXPECT_EQ(fresh.open, cabOk);
  EXPECT_EQ(fresh.extract, cabDecodeFailed) << "the second folder starts without the first one's bytes";
}

}  // namespace
