// The help file read back by the test's own reader of the WinHelp file
// system, topic list and context map (no code shared with the writer).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/help_file.h"
#include "tools/help_source.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Parses a help image with its own reader and compares what it finds with the expected topics, for
// the built manual and for small images made in the tests. Reader::read loads the directory first,
// because the other internal files are located through it, then collects titles, hashes and
// context numbers into maps. The character offset of a topic is the value that joins those maps,
// so the tests follow a context number or hash to an offset and then to a title. Both integer
// helpers read through at(), so a field beyond the end throws.
uint16_t r16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }
// The high half is widened before the shift; left as a promoted int, a value such as 0xFFFF would
// overflow.
uint32_t r32(const Bytes& b, size_t at) { return r16(b, at) | static_cast<uint32_t>(r16(b, at + 2)) << 16; }

// Serves one image: set file, call read() once, and use the maps if it returns true. Otherwise
// failure says why.
struct Reader {
  Bytes file;
  std::map<std::string, uint32_t> directory;
  std::string title;
  std::map<uint32_t, std::string> topicsByOffset;
  std::map<int32_t, uint32_t> contextHashes;
  std::map<int32_t, uint32_t> contextMap;
  std::map<uint32_t, std::string> titleTree;
  std::string failure;

  // Walks a B+ tree whose file header starts at `at`; calls `record` with the
  // record start inside each leaf, which returns the record's size.
  template <typename F>
  bool walkTree(uint32_t at, F record) {
    // Skips the 9-byte header in front of an internal file; the 38-byte tree header comes next and
    // then the pages.
    size_t tree = at + 9;
    if (r16(file, tree) != 0x293B) return fail("bad tree magic");
    uint16_t pageSize = r16(file, tree + 4);
    int16_t page = static_cast<int16_t>(r16(file, tree + 26));
    uint16_t levels = r16(file, tree + 32);
    uint32_t total = r32(file, tree + 34);
    size_t pages = tree + 38;
    // Follows the first child down from the root to the leftmost leaf. A tree with one level
    // starts on its leaf and skips this loop.
    for (int l = 1; l < levels; ++l) page = static_cast<int16_t>(r16(file, pages + page * pageSize + 4));
    uint32_t seen = 0;
    while (page != -1) {
      size_t p = pages + static_cast<size_t>(page) * pageSize;
      uint16_t entries = r16(file, p + 2);
      size_t r = p + 8;
      // Records carry no length of their own, so the size returned by the callback is what leads
      // to the next one.
      for (uint16_t i = 0; i < entries; ++i) r += record(r);
      seen += entries;
      // Leaves are chained, and 0xFFFF read as a signed number is the -1 that ends the chain.
      page = static_cast<int16_t>(r16(file, p + 6));
    }
    return seen == total || fail("tree entry count differs");
  }

  // Returns false so that a caller can record the reason and leave in one expression.
  bool fail(const std::string& why) {
    failure = why;
    return false;
  }

  std::string cString(size_t at) const {
    std::string s;
    while (file.at(at) != 0) s += static_cast<char>(file[at++]);
    return s;
  }

  bool read() {
    // The size is tested first because the header fields read here and below take up 16 bytes.
    if (file.size() < 16 || r32(file, 0) != 0x00035F3F) return fail("bad magic");
    if (r32(file, 12) != file.size()) return fail("size field differs from the file size");
    std::string previous;
    if (!walkTree(r32(file, 4), [&](size_t r) {
          std::string name = cString(r);
          if (!previous.empty() && !(previous < name)) failure = "directory not sorted";
          previous = name;
          directory[name] = r32(file, r + name.size() + 1);
          // The name, its closing zero and a 4-byte offset: "|FONT" takes 10 bytes.
          return name.size() + 5;
        }))
      return false;
    // The callback can only note a sorting error, since walkTree still returns true, so it is
    // checked here.
    if (!failure.empty()) return false;
    for (auto& entry : directory) {
      uint32_t reserved = r32(file, entry.second), used = r32(file, entry.second + 4);
      // The reserved size includes the 9-byte header and the used size does not, hence the 9 added
      // to one side.
      if (entry.second + reserved > file.size() || used + 9 > reserved) return fail("internal file out of bounds");
    }
    for (const char* needed : {"|SYSTEM", "|TOPIC", "|FONT", "|CONTEXT", "|CTXOMAP"})
      if (!directory.count(needed)) return fail(std::string("missing ") + needed);

    size_t sys = directory["|SYSTEM"] + 9;
    if (r16(file, sys) != 0x036C || r16(file, sys + 2) <= 16) return fail("bad |SYSTEM");
    if (r16(file, sys + 10) != 0) return fail("compressed topics");
    size_t sysEnd = sys + r32(file, directory["|SYSTEM"] + 4);
    // Steps over each record's type, length and data; the title is the record of type 1.
    for (size_t r = sys + 12; r + 4 <= sysEnd; r += 4 + r16(file, r + 2))
      if (r16(file, r) == 1) title = cString(r + 4);

    // |TOPIC: join the data areas of the 4 KB blocks, walk the links.
    uint32_t topicAt = directory["|TOPIC"] + 9, topicUsed = r32(file, directory["|TOPIC"] + 4);
    Bytes data;
    // Drops the 12-byte header of each block, so that the records can be addressed as one run of
    // 4084-byte pieces.
    for (uint32_t b = 0; b * 4096 < topicUsed; ++b)
      data.insert(data.end(), file.begin() + topicAt + b * 4096 + 12, file.begin() + topicAt + (b + 1) * 4096);
    uint32_t pos = 12, counter = 0, block = 0;
    // The guard ends the walk if damaged links form a loop.
    for (int guard = 0; pos != 0xFFFFFFFFu && guard < 10000; ++guard) {
      // A position holds the block number above its low 14 bits. Position 12 is block 0, offset 0;
      // 16401 is block 1, offset 5, which lands at 4089 in the joined data.
      uint32_t b = (pos - 12) >> 14, offset = (pos - 12) & 0x3FFF;
      // Topic offsets restart in each block, with the block number contributing 0x8000 apiece.
      if (b != block) counter = 0, block = b;
      size_t linear = b * 4084 + offset;
      uint32_t blockSize = r32(data, linear), len2 = r32(data, linear + 4), len1 = r32(data, linear + 16);
      // Without phrase compression the stored length of the text equals what is left of the record
      // after its first part.
      if (len2 != blockSize - len1) return fail("phrase-compressed link");
      uint8_t type = data.at(linear + 20);
      if (type == 2) {
        std::string name(data.begin() + linear + len1, data.begin() + linear + blockSize);
        topicsByOffset[b * 0x8000 + counter] = name.substr(0, name.find('\0'));
      } else if (type == 0x20 || type == 0x23) {
        size_t p = linear + 21;
        p += (data.at(p) & 1) ? 4 : 2;
        // The low bit tells the two forms apart. The 300-character paragraph in the test below
        // gives 302 bytes of text, stored as 605 and halved back to 302.
        uint32_t length = (data.at(p) & 1) ? r16(data, p) / 2 : data.at(p) / 2;
        if (length != len2) return fail("text length differs from its data");
        counter += length;
      }
      pos = r32(data, linear + 12);
    }

    size_t map = directory["|CTXOMAP"] + 9;
    for (uint16_t i = 0, n = r16(file, map); i < n; ++i)
      contextMap[static_cast<int32_t>(r32(file, map + 2 + 8 * i))] = r32(file, map + 6 + 8 * i);

    // Wider than a hash, so even the lowest 32-bit value passes as the first one. Later equal
    // values are rejected as well as falling ones.
    int64_t last = INT64_MIN;
    // The return value can be dropped because a failed walk sets failure, which is tested at the
    // end.
    walkTree(directory["|CONTEXT"], [&](size_t r) {
      int32_t hash = static_cast<int32_t>(r32(file, r));
      if (hash <= last) failure = "|CONTEXT not in signed order";
      last = hash;
      contextHashes[hash] = r32(file, r + 4);
      return size_t{8};
    });
    // Optional here, as it is not among the names required above.
    if (directory.count("|TTLBTREE")) {
      walkTree(directory["|TTLBTREE"], [&](size_t r) {
        std::string t = cString(r + 4);
        titleTree[r32(file, r)] = t;
        return t.size() + 5;
      });
    }
    return failure.empty();
  }
};

// Written separately from helpContextHash so that the two can check each other. It expects only
// letters, digits, '.' and '_'; "A1" gives 17 * 43 + 1 = 732.
int32_t ownHash(const char* s) {
  uint32_t h = 0;
  for (; *s; ++s) {
    char c = *s;
    uint32_t v = c >= '1' && c <= '9' ? c - '0' : c == '0' ? 10 : c == '.' ? 12 : c == '_' ? 13
               : c >= 'a' && c <= 'z' ? 17 + c - 'a' : 17 + c - 'A';
    h = h * 43 + v;
  }
  return static_cast<int32_t>(h);
}

// A file that cannot be opened gives an empty result, which read() reports as a bad magic.
Bytes readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(HelpFile, BuiltManualMapsEveryPageContextToItsTopic) {
  Reader reader;
  reader.file = readFile(TOLVEX_BUILT_HELP);
  ASSERT_TRUE(reader.read()) << reader.failure;
  EXPECT_EQ(reader.title, "Tolvex Help");
  const struct { int context; const char* name; const char* title; } expected[] = {
      {2, "IDH_WELCOME", "Welcome"},
      {3, "IDH_FILES", "Choosing files"},
      {4, "IDH_OPTIONS", "Package options"},
      {5, "IDH_SUMMARY", "Summary and build"},
      {6, "IDH_SWITCHES", "Package switches"},
  };
  EXPECT_EQ(reader.contextMap.size(), 5u);
  for (const auto& e : expected) {
    // The count is asserted before the map is indexed, because operator[] would insert a zero
    // offset for a missing key and hide the gap.
    ASSERT_TRUE(reader.contextMap.count(e.context)) << e.context;
    uint32_t offset = reader.contextMap[e.context];
    ASSERT_TRUE(reader.topicsByOffset.count(offset)) << "context " << e.context << " misses every topic";
    EXPECT_EQ(reader.topicsByOffset[offset], e.title);
    EXPECT_EQ(reader.titleTree[offset], e.title);
    ASSERT_TRUE(reader.contextHashes.count(ownHash(e.name))) << e.name;
    EXPECT_EQ(reader.contextHashes[ownHash(e.name)], offset) << e.name;
  }
}

TEST(HelpFile, ContentsFileNamesEveryTopicByItsContextString) {
  std::ifstream in(TOLVEX_BUILT_CONTENTS, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(text.rfind(":Base Tolvex.hlp\r\n", 0), 0u);
  for (const char* line : {"2 Welcome=IDH_WELCOME\r\n", "2 Choosing files=IDH_FILES\r\n",
                           "2 Package options=IDH_OPTIONS\r\n", "2 Summary and build=IDH_SUMMARY\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(HelpFile, MultiByteLengthsAndSignedHashOrderReadBack) {
  // A long paragraph needs the two-byte length form; IDH_FILES hashes negative.
  std::vector<HelpTopic> topics(2);
  // Listed with context 3 before 2, so the context map must be reordered by the writer. This
  // topic's text takes 7 + 302 + 5 + 3 characters, which puts "Welcome" at offset 317.
  topics[0] = {"files", 3, "Files", {{false, std::string(300, 'x')}, {true, "Sub"}, {false, "y"}}};
  topics[1] = {"welcome", 2, "Welcome", {{false, "z"}}};
  Reader reader;
  std::string error;
  ASSERT_TRUE(buildHelpFile(topics, "T", 0, reader.file, error)) << error;
  ASSERT_TRUE(reader.read()) << reader.failure;
  EXPECT_EQ(reader.topicsByOffset[reader.contextMap[3]], "Files");
  EXPECT_EQ(reader.topicsByOffset[reader.contextMap[2]], "Welcome");
  EXPECT_LT(ownHash("IDH_FILES"), 0);
  EXPECT_EQ(helpContextHash("IDH_FILES"), ownHash("IDH_FILES"));
}

TEST(HelpFile, TextBeyondOneTopicBlockIsRefused) {
  std::vector<HelpTopic> topics(1);
  // The paragraph alone is longer than the 4084 bytes a block has for records.
  topics[0] = {"big", 2, "Big", {{false, std::string(5000, 'a')}}};
  Bytes image;
  std::string error;
  EXPECT_FALSE(buildHelpFile(topics, "T", 0, image, error));
  EXPECT_NE(error.find("topic block"), std::string::npos);
}

TEST(HelpSource, ReadsSectionsHeadingsParagraphsAndEntities) {
  std::vector<HelpTopic> topics;
  std::string error;
  // The line break and its indent inside the paragraph must come out as one space, entities as
  // their characters, and the bold tags must vanish while their text stays.
  ASSERT_TRUE(parseHelpSource("<section id=\"a_1\" data-context=\"7\"><h2>T &amp; U</h2>\n<p>One\n  two &lt;x&gt;</p>"
                              "<h3>H</h3><p><b>bold</b> text</p></section>",
                              topics, error)) << error;
  ASSERT_EQ(topics.size(), 1u);
  EXPECT_EQ(topics[0].context, 7);
  EXPECT_EQ(topics[0].title, "T & U");
  ASSERT_EQ(topics[0].blocks.size(), 3u);
  EXPECT_EQ(topics[0].blocks[0].text, "One two <x>");
  EXPECT_TRUE(topics[0].blocks[1].heading);
  EXPECT_EQ(topics[0].blocks[2].text, "bold text");
  // An id with a space in it is refused, and so is a source without sections.
  EXPECT_FALSE(parseHelpSource("<section id=\"bad id\" data-context=\"2\"><h2>x</h2></section>", topics, error));
  EXPECT_FALSE(parseHelpSource("<p>no sections</p>", topics, error));
}
