// Damaged file records, blocks without checksums and damaged encrypted
// packages, through every reader: tolvex-cli verify, info and extract
// natively and the package's extractor under Wine. A record that does not match its
// folder's data is refused before anything is written; a damaged encrypted
// package is damaged, not a wrong password.
#include <gtest/gtest.h>

#include "tests/support/extraction_harness.h"
#include "tests/support/hostile_cabinets.h"

namespace {

using Tree = std::map<std::string, std::string>;

// Two folders: a.txt and b.txt in the first, c.txt in the second.
struct TwoFolders {
  std::vector<hostile::File> files = {
      {100, 0, 0, "a.txt"}, {50, 100, 0, "b.txt"}, {80, 0, 1, "sub\\c.txt"}};
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> first = hostile::storedBlock(std::string(100, 'a') + std::string(50, 'b'));
    std::vector<uint8_t> second = hostile::storedBlock(std::string(80, 'c'));
    std::vector<uint8_t> data = first;
    data.insert(data.end(), second.begin(), second.end());
    return hostile::cabinet({{0, 1, 0}, {static_cast<uint32_t>(first.size()), 1, 0}}, files, data);
  }
};

class RecordDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    work = harness::scratchFolder("tolvex-records");
    ASSERT_FALSE(work.empty());
  }
  void TearDown() override { harness::removeTree(work); }

  std::string save(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = work + "/" + name;
    EXPECT_TRUE(harness::writeFile(path, std::string(bytes.begin(), bytes.end())));
    return path;
  }
  std::string package(const std::string& name, const std::vector<uint8_t>& cabinet, const std::string& password) {
    std::string path = work + "/" + name;
    EXPECT_TRUE(harness::writePackage(path, std::string(cabinet.begin(), cabinet.end()), password, 230));
    return path;
  }
  harness::Outcome verify(const std::string& path, const std::string& password = "") {
    std::string line = std::string(TOLVEX_CLI) + " verify " + harness::quote(path);
    if (!password.empty())
      line = "TOLVEX_TEST_PASSWORD=" + harness::quote(password) + " " + line + " --password-env TOLVEX_TEST_PASSWORD";
    return harness::run(line);
  }
  // A target holding one file of the user's.
  std::string target(const std::string& name) {
    std::string folder = work + "/" + name;
    harness::makeFolders(folder);
    EXPECT_TRUE(harness::writeFile(folder + "/a.txt", "the user's"));
    return folder;
  }

  std::string work;
};

TEST_F(RecordDamage, RecordsThatDoNotMatchTheirFolderAreRefusedByEveryReader) {
  TwoFolders sound;
  ASSERT_EQ(harness::run("cabextract -q -t " + harness::quote(save("sound.cab", sound.bytes()))).code, 0);
  struct Case {
    const char* what;
    size_t file;
    uint32_t size, offset;
    uint16_t folder;
  };
  const std::vector<Case> cases = {
      {"the last file of its folder cut short", 1, 18, 100, 0},
      {"the last file grown past its folder's data", 1, 60, 100, 0},
      {"a file grown into the next one", 0, 120, 0, 0},
      {"a file cut short, leaving a gap", 0, 90, 0, 0},
      {"an offset moved on", 1, 50, 104, 0},
      {"a file moved to the other folder", 1, 50, 100, 1},
  };
  const Tree before = {{"a.txt", "the user's"}};
  int n = 0;
  for (const Case& c : cases) {
    TwoFolders damaged;
    damaged.files[c.file].size = c.size;
    damaged.files[c.file].folderOffset = c.offset;
    damaged.files[c.file].folder = c.folder;
    std::string id = std::to_string(++n);
    std::vector<uint8_t> bytes = damaged.bytes();
    for (const std::string& input : {save(id + ".cab", bytes), package(id + ".exe", bytes, "")}) {
      for (const char* verb : {"verify", "info"}) {
        harness::Outcome v = harness::run(std::string(TOLVEX_CLI) + " " + verb + " " + harness::quote(input));
        EXPECT_EQ(v.code, 1) << c.what << ", " << verb << "\n" << v.output;
        EXPECT_NE(v.output.find("its file records do not match the data of their folder"), std::string::npos)
            << c.what << ", " << verb << "\n" << v.output;
      }
      std::string out = target("cli" + id + (input.back() == 'b' ? "cab" : "exe"));
      harness::Outcome x = harness::cliExtract(input, out);
      EXPECT_EQ(x.code, 1) << c.what << "\n" << x.output;
      EXPECT_EQ(harness::tree(out), before) << c.what;
    }
    std::string out = target("pkg" + id);
    harness::Outcome run = harness::packageExtract(work + "/" + id + ".exe", out);
    EXPECT_EQ(run.code, 81) << c.what << "\n" << run.output;
    EXPECT_EQ(harness::tree(out), before) << c.what << ": the package wrote";
  }
}

// The format lets a block's checksum be 0, "none": such blocks stay
// accepted (their data then goes unchecked), and verify counts them.
TEST_F(RecordDamage, VerifyCountsTheBlocksThatCarryNoChecksum) {
  std::vector<uint8_t> bytes = TwoFolders().bytes();
  const size_t firstBlock = bytes[36] | bytes[37] << 8, secondBlock = bytes[44] | bytes[45] << 8;
  harness::Outcome plain = verify(save("plain.cab", bytes));
  EXPECT_EQ(plain.code, 0) << plain.output;
  EXPECT_EQ(plain.output.find("checksum"), std::string::npos) << plain.output;

  hand::put32(bytes, firstBlock, 0);
  bytes[firstBlock + 8] ^= 0x20;  // 'a' to 'A': nothing can tell
  harness::Outcome one = verify(save("one.cab", bytes));
  EXPECT_EQ(one.code, 0) << one.output;
  EXPECT_NE(one.output.find("one.cab: 1 block carries no checksum"), std::string::npos) << one.output;

  hand::put32(bytes, secondBlock, 0);
  harness::Outcome two = verify(package("two.exe", bytes, "pw"), "pw");
  EXPECT_EQ(two.code, 0) << two.output;
  EXPECT_NE(two.output.find("two.exe: 2 blocks carry no checksum"), std::string::npos) << two.output;
}

// The right password with a damaged cabinet: a damaged byte of the
// decrypted header or of what follows it is damage (exit 1, the package
// 81); only a header that decrypts to nothing like one is a wrong password.
TEST_F(RecordDamage, ADamagedEncryptedPackageIsDamagedNotAWrongPassword) {
  const std::string password = "right one";
  std::vector<uint8_t> sound = TwoFolders().bytes();
  std::string good = package("good.exe", sound, password);
  const size_t cabinetAt = harness::readFile(good).size() - sound.size();
  struct Case {
    const char* what;
    size_t at;      // in the cabinet
    int truncate;   // keep only this many bytes of the cabinet (-1: all)
    bool underWine;
  };
  const std::vector<Case> cases = {
      {"the signature", 0, -1, true},  {"the last byte of the signature", 3, -1, false},
      {"the version", 25, -1, true},   {"the file records' offset", 16, -1, false},
      {"the cabinet size", 9, -1, false}, {"a file record's size", 53, -1, false},
      {"the cabinet cut to 20 bytes", 0, 20, true},
  };
  const Tree before = {{"a.txt", "the user's"}};
  int n = 0;
  for (const Case& c : cases) {
    std::string bytes = harness::readFile(good);
    if (c.truncate >= 0)
      bytes.resize(cabinetAt + static_cast<size_t>(c.truncate));
    else
      bytes[cabinetAt + c.at] = static_cast<char>(bytes[cabinetAt + c.at] ^ 0x10);
    std::string path = work + "/m" + std::to_string(++n) + ".exe";
    ASSERT_TRUE(harness::writeFile(path, bytes));
    harness::Outcome v = verify(path, password);
    EXPECT_EQ(v.code, 1) << c.what << "\n" << v.output;
    EXPECT_EQ(v.output.find("wrong password"), std::string::npos) << c.what << "\n" << v.output;
    if (!c.underWine) continue;
    std::string out = target("pkg" + std::to_string(n));
    harness::Outcome run = harness::packageExtract(path, out, password);
    EXPECT_EQ(run.code, 81) << c.what << "\n" << run.output;
    EXPECT_EQ(harness::tree(out), before) << c.what;
  }
  harness::Outcome wrong = verify(good, "wrong one");
  EXPECT_EQ(wrong.code, 3) << wrong.output;
  std::string out = target("wrong");
  EXPECT_EQ(harness::packageExtract(good, out, "wrong one").code, 82);
  EXPECT_EQ(harness::tree(out), before);
}

}  // namespace
