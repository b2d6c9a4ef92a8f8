// History file layout, checked against the test's own reading of the bytes
// (its own unscrambling and little-endian fields), and the name rules.
#include "history/history_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The top byte is made unsigned before the shift; as a plain int, a byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The keyed XOR stream, written out independently of package/scrambler.cpp.
void unscramble(uint8_t* p, size_t n, uint32_t seed) {
  // The seed steps before each byte, so the seed itself is never used as key: seed 0 becomes 12345
  // (0x3039) and the first byte is XORed with 0x39. Running it again with the same seed restores
  // the bytes, so the tests also use it to scramble.
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    p[i] ^= static_cast<uint8_t>(seed);
  }
}

// Clears the whole record first, because strcpy leaves the rest of each field alone and the
// round-trip test compares every byte of the struct.
PackageJob sampleJob() {
  PackageJob job;
  std::memset(&job, 0, sizeof job);
  std::strcpy(job.lastPackageFolder, "C:\\Out\\");
  std::strcpy(job.packageFile, "C:\\Out\\kit.exe");
  std::strcpy(job.lastSourceFolder, "C:\\Src");
  std::strcpy(job.password, "secret");
  job.encrypt = 1;
  std::strcpy(job.caption, "Kit");
  std::strcpy(job.infoText, "line one\r\nline two");
  std::strcpy(job.extractPath, "<TempDir>\\kit");
  std::strcpy(job.command, "setup.exe /q");
  job.removeAfterRun = 1;
  return job;
}

// Builds a complete file in memory, header first and then one record per path. Icon index and size
// grow with the position, so a record read from the wrong place shows up.
std::vector<uint8_t> fileImage(const PackageJob& job, uint32_t seed, const std::vector<std::string>& paths) {
  std::vector<uint8_t> image(historyHeaderSize);
  encodeHistoryHeader(job, seed, static_cast<uint32_t>(paths.size()), image.data());
  for (size_t i = 0; i < paths.size(); ++i) {
    FileEntry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.iconIndex = static_cast<int32_t>(i) + 7;
    entry.size = 1000u + static_cast<uint32_t>(i);
    entry.lastWriteTime = {0x11223344u, 0x01d5u};
    std::strcpy(entry.path, paths[i].c_str());
    uint8_t record[historyRecordSize];
    encodeHistoryRecord(entry, record);
    image.insert(image.end(), record, record + historyRecordSize);
  }
  return image;
}

// Stores a copy of each path as a std::string, since the parser reuses its buffer from one record
// to the next.
void collect(void* context, const char* path) {
  static_cast<std::vector<std::string>*>(context)->push_back(path);
}

TEST(HistoryFile, HeaderBytesAtTheirOffsetsWithPasswordZeroed) {
  PackageJob job = sampleJob();
  std::vector<uint8_t> image = fileImage(job, 0xCAFE1234u, {"C:\\a.txt", "D:\\b c\\d.bin"});
  ASSERT_EQ(image.size(), 1768u + 2 * 276u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image.data()), 4), "TLVH");
  EXPECT_EQ(le32(&image[4]), 0xCAFE1234u);
  // Scrambled: the package path is not readable as it stands.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&image[268])).find("kit.exe"), std::string::npos);

  // Unscrambles a copy, leaving the original image for the record checks further down. The offsets
  // are written out as numbers, so a shift in the encoder's layout cannot move the expectations
  // along with it.
  std::vector<uint8_t> plain = image;
  unscramble(&plain[8], 1760, 0xCAFE1234u);
  auto text = [&](size_t offset) { return std::string(reinterpret_cast<char*>(&plain[offset])); };
  EXPECT_EQ(text(8), "C:\\Out\\");
  EXPECT_EQ(text(268), "C:\\Out\\kit.exe");
  EXPECT_EQ(text(528), "C:\\Src");
  // Checked after unscrambling, because a zeroed password is not a run of zeros in the file: there
  // it shows the key stream.
  for (size_t i = 788; i < 852; ++i) EXPECT_EQ(plain[i], 0) << "password byte " << i;
  EXPECT_EQ(le32(&plain[852]), 1u);
  EXPECT_EQ(text(856), "Kit");
  EXPECT_EQ(text(984), "line one\r\nline two");
  EXPECT_EQ(text(1240), "<TempDir>\\kit");
  EXPECT_EQ(text(1500), "setup.exe /q");
  EXPECT_EQ(le32(&plain[1760]), 1u);
  EXPECT_EQ(le32(&plain[1764]), 2u);
  // Records follow in the clear.
  const uint8_t* second = &image[1768 + 276];
  // The second path has position 1, hence icon index 1 + 7 = 8 and size 1000 + 1 = 1001.
  EXPECT_EQ(le32(second), 8u);
  EXPECT_EQ(le32(second + 4), 1001u);
  EXPECT_EQ(le32(second + 8), 0x11223344u);
  EXPECT_EQ(le32(second + 12), 0x01d5u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(second + 16)), "D:\\b c\\d.bin");
}

TEST(HistoryFile, RoundTripKeepsJobAndFilesButNotThePassword) {
  PackageJob job = sampleJob();
  std::vector<uint8_t> image = fileImage(job, 99, {"C:\\a.txt", "C:\\b.txt", "C:\\c.txt"});
  PackageJob loaded;
  std::vector<std::string> paths;
  ASSERT_TRUE(parseHistoryImage(image.data(), image.size(), &loaded, collect, &paths));
  EXPECT_EQ(paths, (std::vector<std::string>{"C:\\a.txt", "C:\\b.txt", "C:\\c.txt"}));
  // The loaded job should equal the saved one except for the magic, seed, password and count,
  // which the encoder sets itself.
  PackageJob expected = job;
  std::memcpy(expected.magic, "TLVH", 4);
  expected.seed = 99;
  std::memset(expected.password, 0, sizeof expected.password);
  expected.fileCount = 3;
  // Compares all the bytes, so a field the decoder lost or changed is caught without being named
  // here.
  EXPECT_EQ(std::memcmp(&loaded, &expected, sizeof loaded), 0);
}

TEST(HistoryFile, PasswordOfAnOlderFileIsRead) {
  PackageJob job = sampleJob();
  std::vector<uint8_t> image = fileImage(job, 5, {});
  // An earlier writer kept the password: put it in by hand.
  unscramble(&image[8], 1760, 5);
  // The encoder writes only zeros here, so the password goes into the unscrambled image; 9 bytes
  // are 8 characters and the terminator. Scrambling again with seed 5 makes the file whole.
  std::memcpy(&image[788], "old-pass", 9);
  unscramble(&image[8], 1760, 5);
  PackageJob loaded;
  ASSERT_TRUE(parseHistoryImage(image.data(), image.size(), &loaded, nullptr, nullptr));
  EXPECT_STREQ(loaded.password, "old-pass");
}

TEST(HistoryFile, SavingTwiceDiffersOnlyInSeedAndScrambledBytes) {
  PackageJob job = sampleJob();
  // Only the low byte of the seed matters to the key stream, as each step's low byte depends on
  // the low byte before it. 0x100 and 0x200 both end in 00 and start with key byte 0x39; 0x301
  // ends in 01 and starts with 0xA6.
  std::vector<uint8_t> a = fileImage(job, 0x100, {"C:\\a"});
  std::vector<uint8_t> b = fileImage(job, 0x200, {"C:\\a"});
  std::vector<uint8_t> c = fileImage(job, 0x301, {"C:\\a"});
  EXPECT_NE(le32(&a[4]), le32(&b[4]));
  // Same low 8 bits of the seed: the same key stream.
  EXPECT_TRUE(std::equal(a.begin() + 8, a.end(), b.begin() + 8));
  // Stops at 1768, the end of the header: the records are not scrambled and match whatever the
  // seed, as the next line checks.
  EXPECT_FALSE(std::equal(a.begin() + 8, a.begin() + 1768, c.begin() + 8));
  EXPECT_TRUE(std::equal(a.begin() + 1768, a.end(), c.begin() + 1768));
}

// Damaged and borderline files: what the parser accepts and what it reports.
TEST(HistoryFile, DamagedAndBorderlineFiles) {
  PackageJob job = sampleJob();
  std::vector<uint8_t> three = fileImage(job, 7, {"C:\\a", "C:\\b", "C:\\c"});
  // The count lies inside the scrambled range, so the header is unscrambled, patched and scrambled
  // again with the image's own seed 7. Patching the stored bytes directly would give some other
  // count.
  auto withCount = [&](uint32_t count) {
    std::vector<uint8_t> image = three;
    unscramble(&image[8], 1760, 7);
    image[1764] = count & 0xff; image[1765] = (count >> 8) & 0xff;
    image[1766] = (count >> 16) & 0xff; image[1767] = count >> 24;
    unscramble(&image[8], 1760, 7);
    return image;
  };
  std::vector<uint8_t> empty = fileImage(job, 7, {});
  std::vector<uint8_t> badMagic = three;
  badMagic[3] = 'X';
  std::vector<uint8_t> trailing = three;
  trailing.push_back(0xAB);

  // Each row changes one thing about a sound file, so a wrong result points to a single rule. The
  // paths number is compared only for rows that load.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool loads;
    size_t paths;
  } cases[] = {
      {"header only, count 0", empty, true, 0},
      {"three records", three, true, 3},
      {"bytes after the last record", trailing, true, 3},
      {"last record one byte short", std::vector<uint8_t>(three.begin(), three.end() - 1), false, 0},
      {"header one byte short", std::vector<uint8_t>(empty.begin(), empty.end() - 1), false, 0},
      {"bad magic", badMagic, false, 0},
      {"count 2^32-1 with three records", withCount(0xFFFFFFFFu), false, 0},
      {"count 2^31 with three records", withCount(0x80000000u), false, 0},
      {"count 2 with three records", withCount(2), true, 2},
      {"nothing", {}, false, 0},
  };
  for (const Case& c : cases) {
    // Left unset on purpose of the check: a refused header does not fill the job, and only the
    // result and the paths are looked at.
    PackageJob loaded;
    std::vector<std::string> paths;
    bool ok = parseHistoryImage(c.bytes.data(), c.bytes.size(), &loaded, collect, &paths);
    EXPECT_EQ(ok, c.loads) << c.what;
    if (c.loads) {
      EXPECT_EQ(paths.size(), c.paths) << c.what;
    }
  }
}

TEST(HistoryFile, UnterminatedFieldsComeBackTerminated) {
  // With 'A' in every byte no text field has a terminator, neither in the header nor in the
  // record's path.
  std::vector<uint8_t> image(1768 + 276, 'A');
  std::memcpy(image.data(), "TLVH", 4);
  uint8_t seed[4] = {1, 2, 3, 4};
  std::memcpy(&image[4], seed, 4);
  // File count 1 (little-endian), scrambled together with the 'A' fields.
  std::memset(&image[1764], 0, 4);
  // Set while the header is still plain. A count of 1 matches the one record that follows; 'A'
  // bytes left here would announce far more and the parse would fail before any path was seen.
  image[1764] = 1;
  unscramble(&image[8], 1760, le32(seed));  // unscramble == scramble
  PackageJob loaded;
  std::vector<std::string> paths;
  ASSERT_TRUE(parseHistoryImage(image.data(), image.size(), &loaded, collect, &paths));
  // Each field loses just its last byte to the terminator: 260 wide gives 259 characters, 128
  // gives 127 and 64 gives 63.
  EXPECT_EQ(std::strlen(loaded.packageFile), 259u);
  EXPECT_EQ(std::strlen(loaded.caption), 127u);
  EXPECT_EQ(std::strlen(loaded.password), 63u);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].size(), 259u);
}

TEST(HistoryNames, EntryNamesTitlesAndJobNames) {
  struct Case {
    const char* name;
    bool entry;
    const char* title;
  } cases[] = {
      {"x.tlh", true, "x"},       {".tlh", false, ""},          {"Nightly.tlh", true, "Nightly"},
      {"Setup kit.tlh", true, "Setup kit"}, {"abc", false, ""}, {"a.tl", false, ""},
      {"ab.tlhx", false, ""},
  };
  // Names of four characters or fewer fail on length, even "a.tl" and ".tlh" with their dots.
  // "ab.tlhx" is long enough, but its fourth character from the end is 't'. Titles are asked for
  // only where the name is an entry, as historyEntryTitle requires.
  for (const Case& c : cases) {
    EXPECT_EQ(isHistoryEntryName(c.name), c.entry) << c.name;
    if (c.entry) {
      char title[260];
      historyEntryTitle(c.name, title, sizeof title);
      EXPECT_STREQ(title, c.title);
    }
  }
  // The "kept" text shows whether a refused name leaves the buffer alone; it is put back before
  // the empty path is tried.
  char name[260] = "kept";
  EXPECT_TRUE(jobNameFromHistoryFile("C:\\Tolvex\\History\\Setup kit.tlh", name, sizeof name));
  EXPECT_STREQ(name, "Setup kit");
  std::strcpy(name, "kept");
  EXPECT_FALSE(jobNameFromHistoryFile("", name, sizeof name));
  EXPECT_STREQ(name, "kept");
  // Slash and colon also end the folder part, so only "b.tlh" remains and gives "b".
  EXPECT_TRUE(jobNameFromHistoryFile("D:/jobs/a:b.tlh", name, sizeof name));
  EXPECT_STREQ(name, "b");
}

TEST(HistoryNames, HistoryPathIsCutTo259Characters) {
  char path[260];
  ASSERT_TRUE(composeHistoryPath("C:\\Tolvex\\", "Nightly", path));
  EXPECT_STREQ(path, "C:\\Tolvex\\History\\Nightly.tlh");

  // The fixed parts take 22 characters, so 237 of the 400 are kept and the total is 259. The
  // checks on both ends show that the cut falls on the name, not on the folder or the extension.
  std::string longName(400, 'n');
  ASSERT_TRUE(composeHistoryPath("C:\\Tolvex\\", longName.c_str(), path));
  EXPECT_EQ(std::strlen(path), 259u);
  EXPECT_EQ(std::string(path).substr(0, 18), "C:\\Tolvex\\History\\");
  EXPECT_EQ(std::string(path).substr(255), ".tlh");

  // A folder of 251 characters plus 12 for "History\" and ".tlh" makes 263, which leaves no room
  // even for a one-character name.
  std::string longFolder(250, 'f');
  longFolder += "\\";
  EXPECT_FALSE(composeHistoryPath(longFolder.c_str(), "x", path));
  EXPECT_FALSE(composeHistoryPath("C:\\Tolvex\\", "", path));
}

// The fuzz target starts from these files: they must be history files the
// parser takes in full, or the fuzzer starts from nothing again.
TEST(HistoryFile, TheFuzzSeedsAreSoundHistoryFiles) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TOLVEX_HISTORY_SEEDS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PackageJob job{};
    int paths = 0;
    // Captures nothing, so that it converts to the plain function pointer the parser takes; the
    // counter travels through the context.
    auto count = [](void* context, const char*) { ++*static_cast<int*>(context); };
    EXPECT_TRUE(parseHistoryImage(bytes.data(), bytes.size(), &job, count, &paths)) << entry.path();
    // Equal numbers show that every record the header announces was handed over, not merely that
    // the parse succeeded.
    EXPECT_EQ(paths, job.fileCount) << entry.path();
    ++seeds;
  }
  // An empty folder would run no check in the loop and pass; the minimum makes that fail.
  EXPECT_GE(seeds, 3);
}

// The Summary page composes into the buffer that holds the program folder.
TEST(HistoryNames, HistoryPathMayBeComposedOverTheFolderItStartsFrom) {
  char path[260] = "C:\\Tolvex\\";
  ASSERT_TRUE(composeHistoryPath(path, "Nightly", path));
  EXPECT_STREQ(path, "C:\\Tolvex\\History\\Nightly.tlh");
  std::string longName(400, 'n');
  // The first call replaced the folder with a full path, so the folder has to be set again before
  // the buffer is reused.
  std::strcpy(path, "C:\\Tolvex\\");
  // Repeats the overlap with a name that must be cut: the folder has to survive in the result even
  // though the output is written over it.
  ASSERT_TRUE(composeHistoryPath(path, longName.c_str(), path));
  EXPECT_EQ(std::strlen(path), 259u);
  EXPECT_EQ(std::string(path).substr(0, 18), "C:\\Tolvex\\History\\");
}

}  // namespace
