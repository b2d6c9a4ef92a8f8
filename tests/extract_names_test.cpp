// Names outside ASCII and long paths, end to end: files named in several
// scripts are packed by tolvex-cli natively and by tolvex-cli.exe under
// Wine, and unpacked by the package under Wine and by tolvex-cli extract,
// always with the same names and bytes (cabextract lists the same names).
// Names without the UTF-8 attribute are read in an ANSI code page; the
// name checks apply to the decoded name. Cabinets of ASCII names are
// byte for byte what they were before names outside ASCII were marked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/extraction_harness.h"
#include "tests/support/hand_cabinet.h"

namespace {

using Tree = std::map<std::string, std::string>;
using harness::quote;
using harness::windowsPath;

// Wine turns arguments and file names into UTF-16 by the Unix locale.
const std::string wine = std::string("LC_ALL=C.UTF-8 ") + TOLVEX_WINE_RUN;
const std::string cli = TOLVEX_CLI;
const std::string winCli = wine + " " + quote(TOLVEX_WIN_CLI);

class ExtractNames : public ::testing::Test {
 protected:
  void SetUp() override {
    work = harness::scratchFolder("tolvex-names");
    ASSERT_FALSE(work.empty());
    harness::makeFolders(work + "/src");
  }
  void TearDown() override { harness::removeTree(work); }

  void expectRun(const std::string& line, int code = 0) {
    harness::Outcome r = harness::run(line);
    EXPECT_EQ(r.code, code) << line << "\n" << r.output;
  }

  // Writes a cabinet and has cabextract test it.
  void writeCabinet(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(harness::writeFile(path, std::string(bytes.begin(), bytes.end())));
    harness::Outcome r = harness::run("cabextract -q -t " + quote(path));
    EXPECT_EQ(r.code, 0) << path << "\n" << r.output;
  }

  // The names cabextract lists for a cabinet or package.
  std::set<std::string> listed(const std::string& path) {
    harness::Outcome r = harness::run("LC_ALL=C.UTF-8 cabextract -q -l " + quote(path));
    EXPECT_EQ(harness::run("cabextract -q -t " + quote(path)).code, 0) << path;
    std::set<std::string> names;
    size_t at = 0;
    while (at < r.output.size()) {
      size_t end = r.output.find('\n', at);
      if (end == std::string::npos) end = r.output.size();
      std::string line = r.output.substr(at, end - at);
      size_t bar = line.rfind(" | ");
      if (bar != std::string::npos && line.find("Date") == std::string::npos) names.insert(line.substr(bar + 3));
      at = end + 1;
    }
    return names;
  }

  std::string work;
};

TEST_F(ExtractNames, NamesInEveryScriptSurvivePackingAndUnpacking) {
  const std::vector<std::string> names = {"caf\u00e9 cr\u00e8me.txt",
                                          "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac.txt",
                                          "\u041a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430.txt",
                                          "\u65e5\u672c\u8a9e.txt",
                                          "price \u20ac5.txt",
                                          "plain.txt"};
  Tree sources;
  std::string args, winArgs;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string data = "file " + std::to_string(i) + " named " + names[i] + "\n";
    ASSERT_TRUE(harness::writeFile(work + "/src/" + names[i], data));
    sources[names[i]] = data;
    args += " " + quote(work + "/src/" + names[i]);
    winArgs += " " + quote(windowsPath(work + "/src/" + names[i]));
  }
  std::set<std::string> expected(names.begin(), names.end());
  expectRun(cli + " cab -o " + quote(work + "/native.cab") + args);
  expectRun(cli + " build -o " + quote(work + "/native.exe") + args);
  expectRun(winCli + " cab -o " + quote(windowsPath(work + "/windows.cab")) + winArgs);
  expectRun(winCli + " build -o " + quote(windowsPath(work + "/windows.exe")) + winArgs);
  for (const char* made : {"native.cab", "native.exe", "windows.cab", "windows.exe"}) {
    std::string path = work + "/" + made;
    EXPECT_EQ(listed(path), expected) << made;
    harness::Outcome info = harness::run(cli + " info " + quote(path));
    for (const std::string& name : names) EXPECT_NE(info.output.find("  " + name + "\n"), std::string::npos) << name;
    std::string out = work + "/cli-" + made;
    expectRun(cli + " extract " + quote(path) + " -d " + quote(out));
    EXPECT_EQ(harness::tree(out), sources) << "tolvex-cli extract of " << made;
    out = work + "/wincli-" + made;
    expectRun(winCli + " extract " + quote(windowsPath(path)) + " -d " + quote(windowsPath(out)));
    EXPECT_EQ(harness::tree(out), sources) << "tolvex-cli.exe extract of " << made;
    if (std::string(made).find(".exe") == std::string::npos) continue;
    out = work + "/package-" + made;
    expectRun(wine + " " + quote(path) + " /Q " + quote("/D:" + windowsPath(out)));
    EXPECT_EQ(harness::tree(out), sources) << "the package " << made;
  }
}

// Without the UTF-8 attribute a name is in an ANSI code page: Windows-1252
// unless --codepage names another.
TEST_F(ExtractNames, NamesWithoutTheUtf8AttributeAreReadInTheCodePage) {
  std::vector<uint8_t> bytes = hand::cabinet({{"caf\xe9 \x80.txt", "ansi"}});
  std::string cab = work + "/ansi.cab";
  writeCabinet(cab, bytes);
  expectRun(cli + " extract " + quote(cab) + " -d " + quote(work + "/1252"));
  EXPECT_EQ(harness::tree(work + "/1252"), (Tree{{"caf\u00e9 \u20ac.txt", "ansi"}}));
  expectRun(cli + " extract " + quote(cab) + " --codepage 1251 -d " + quote(work + "/1251"));
  EXPECT_EQ(harness::tree(work + "/1251"), (Tree{{"caf\u0439 \u0402.txt", "ansi"}}));
  // A double-byte code page whose second byte may be that of '\\': the
  // decoded name is one file, not a folder and a file.
  bytes = hand::cabinet({{"\x83\x5c.txt", "katakana so"}});
  writeCabinet(work + "/932.cab", bytes);
  expectRun(cli + " extract " + quote(work + "/932.cab") + " --codepage 932 -d " + quote(work + "/932"));
  EXPECT_EQ(harness::tree(work + "/932"), (Tree{{"\u30bd.txt", "katakana so"}}));
  expectRun(cli + " extract " + quote(cab) + " --codepage 99999 -d " + quote(work + "/bad"), 2);
  EXPECT_EQ(harness::tree(work + "/bad"), Tree{});
}

// What the name checks see is the decoded name.
TEST_F(ExtractNames, DecodedNamesThatLeaveTheTargetAreRefused) {
  struct Case {
    const char* what;
    std::string name;
  };
  const std::vector<Case> cases = {{"a UTF-8 path that climbs", "sub\\..\\..\\evil.txt"},
                                   {"a device with a superscript digit", "COM\u00b9.txt"},
                                   {"a printer port with a superscript digit", "sub\\LPT\u00b3"},
                                   {"malformed UTF-8", "bad\xc0\xaf.txt"},
                                   {"a UTF-8 name ending like a part file", "x~tolvex-part"}};
  int n = 0;
  for (const Case& c : cases) {
    hand::File bad{c.name, "evil"};
    bad.attributes = 0xA0;
    std::vector<uint8_t> bytes = hand::cabinet({{"good.txt", "fine"}, bad});
    std::string cab = work + "/bad" + std::to_string(++n) + ".cab";
    writeCabinet(cab, bytes);
    std::string package = work + "/bad" + std::to_string(n) + ".exe";
    ASSERT_TRUE(harness::writePackage(package, std::string(bytes.begin(), bytes.end()), "", 8));
    std::string out = work + "/out" + std::to_string(n);
    expectRun(cli + " extract " + quote(cab) + " -d " + quote(out), 1);
    EXPECT_EQ(harness::tree(out), Tree{}) << c.what;
    harness::Outcome r = harness::packageExtract(package, out);
    EXPECT_EQ(r.code, 85) << c.what << "\n" << r.output;
    EXPECT_EQ(harness::tree(out), Tree{}) << c.what;
  }
}

// Digests of cabinets written by tolvex-cli before names outside ASCII
// were marked: ASCII names are stored exactly as before.
TEST_F(ExtractNames, CabinetsOfAsciiNamesAreByteIdenticalToBefore) {
  std::string numbers;
  for (int i = 1; i <= 5000; ++i) numbers += std::to_string(i) + "\n";
  std::string table;
  for (int i = 0; i < 256; ++i) table += static_cast<char>(i * 7 % 256);
  const Tree files = {
      {"numbers.txt", numbers}, {"readme.txt", "plain ASCII name\r\n"}, {"empty.dat", ""}, {"bytes.bin", table}};
  std::string args;
  for (const char* name : {"numbers.txt", "readme.txt", "empty.dat", "bytes.bin"}) {
    ASSERT_TRUE(harness::writeFile(work + "/src/" + name, files.at(name)));
    expectRun("TZ=UTC touch -d '2024-02-29 13:14:16' " + quote(work + "/src/" + name));
    args += " " + quote(work + "/src/" + name);
  }
  const std::map<std::string, std::string> digests = {
      {"stored", "87a7df09f84a8fda98ddb423add285b728010b7747ec4cd3fe9b37f765c7e670"},
      {"mszip", "f795987453813931ebe1fed8ebd7f60a7e1e794e420f70f95b04039c48919137"},
      {"lzx:21", "b33dca4661f3dfd3d4f8e73c71f7212df86bfb93c3a7f8b6a259103a81f7acbe"}};
  for (const auto& d : digests) {
    std::string cab = work + "/golden.cab";
    expectRun("TZ=UTC " + cli + " cab -f -o " + quote(cab) + " --method " + d.first + args);
    EXPECT_EQ(harness::run("cabextract -q -t " + quote(cab)).code, 0);
    harness::Outcome sum = harness::run("sha256sum " + quote(cab));
    EXPECT_EQ(sum.output.substr(0, 64), d.second) << d.first;
  }
}

// A target folder past MAX_PATH, and files in it whose full paths run to
// about 330 characters, under Wine: the package and tolvex-cli.exe.
TEST_F(ExtractNames, FullPathsPastMaxPathUnpackUnderWine) {
  std::string deep = work;
  for (int i = 0; deep.size() < 270; ++i) deep += "/folder-" + std::to_string(i) + "-" + std::string(40, 'f');
  std::string name = std::string(60, 'n') + ".txt";
  std::vector<uint8_t> bytes = hand::cabinet({{name, "deep"}, {"sub\\" + name, "deeper"}});
  writeCabinet(work + "/deep.cab", bytes);
  std::string cabinet(bytes.begin(), bytes.end());
  std::string package = work + "/deep.exe";
  ASSERT_TRUE(harness::writePackage(package, cabinet, "", 10));
  const Tree expected = {{name, "deep"}, {"sub", "<folder>"}, {"sub/" + name, "deeper"}};
  harness::Outcome r = harness::packageExtract(package, deep + "/by-package");
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(harness::tree(deep + "/by-package"), expected);
  EXPECT_GT(windowsPath(deep + "/by-package/sub/" + name).size(), 320u);
  expectRun(winCli + " extract " + quote(windowsPath(package)) + " -d " + quote(windowsPath(deep + "/by-cli")));
  EXPECT_EQ(harness::tree(deep + "/by-cli"), expected);
}

}  // namespace
