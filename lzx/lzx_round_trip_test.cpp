// Folders compressed at every window size, decoded by the project's own
// decoder and, wrapped in a hand-made cabinet, by cabextract (an independent
// decoder): both must give back exactly the input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "lzx/testing/lzx_test_support.h"

using namespace lzxtest;

namespace {

struct Input {
  std::string name;
  std::vector<std::vector<uint8_t>> files;
};

std::vector<uint8_t> repeated(size_t n, const std::string& unit) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(unit[i % unit.size()]);
  return v;
}

std::vector<Input> inputs(uint32_t windowBits) {
  std::vector<Input> in = {
      {"empty", {{}}},
      {"one byte", {{0x42}}},
      {"100 bytes", {textBytes(100, 1)}},
      {"32767 bytes", {textBytes(32767, 2)}},
      {"32768 bytes", {textBytes(32768, 3)}},
      {"32769 bytes", {textBytes(32769, 4)}},
      {"zeros", {std::vector<uint8_t>(200000, 0)}},
      {"one repeated byte", {repeated(100001, "A")}},
      {"three-byte pattern", {repeated(100000, "xyz")}},
      {"random", {randomBytes(150000, 5)}},
      {"x86 code", {x86LikeBytes(300000, 6)}},
      {"text", {textBytes(300000, 7)}},
  };
  Input many{"many small files", {}};
  for (uint32_t i = 0; i < 150; ++i) {
    many.files.push_back(i % 3 ? textBytes(i * 37 % 3000, i) : x86LikeBytes(i * 53 % 2000, i));
  }
  in.push_back(many);
  // Larger than windowSize + slideSize, so the window slides.
  Input slide{"sliding window", {}};
  const size_t target = (size_t{1} << windowBits) + 65536 + 150000;
  std::vector<uint8_t> big;
  for (uint32_t i = 0; big.size() < target; ++i) {
    auto part = i % 3 == 0 ? x86LikeBytes(90000, i) : i % 3 == 1 ? textBytes(70000, i) : randomBytes(20000, i);
    big.insert(big.end(), part.begin(), part.end());
  }
  big.resize(target);
  slide.files.push_back(big);
  in.push_back(slide);
  return in;
}

class LzxRoundTrip : public ::testing::TestWithParam<uint32_t> {};

TEST_P(LzxRoundTrip, CabextractRestoresEveryInput) {
  const uint32_t bits = GetParam();
  for (const Input& input : inputs(bits)) {
    EXPECT_EQ(roundTrip(input.files, bits), "") << input.name << " at window 2^" << bits;
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, LzxRoundTrip, ::testing::Range(15u, 22u),
                         [](const ::testing::TestParamInfo<uint32_t>& p) {
                           return "Window" + std::to_string(p.param);
                         });

TEST(LzxRoundTripCases, OddStoredBlockEndingTheFolderOnAFrameEnd) {
  // Text, then random bytes up to three whole frames: the random tail is a
  // stored block that here starts at an odd position and so has an odd size,
  // and ends exactly with the folder. Its pad byte closes the last frame:
  // three deliveries, the last 32768 raw bytes and the pad.
  for (uint32_t t = 37001; t < 40000; t += 1000) {
    auto data = textBytes(t, 1);
    const auto tail = randomBytes(3 * 32768 - t, 2);
    data.insert(data.end(), tail.begin(), tail.end());
    const CompressOutput out = compressFolder(data, 21);
    ASSERT_EQ(out.result, resultOk);
    ASSERT_EQ(out.frames.size(), 3u) << t;
    EXPECT_EQ(out.frames[2].uncompressed, 32768);
    ASSERT_EQ(out.frames[2].data.size(), 32769u) << t;
    EXPECT_EQ(out.frames[2].data.back(), 0);
    EXPECT_EQ(checkWithOwnDecoder(out.frames, 21, data), "") << t;
    const std::vector<CabFile> files{{"odd.bin", static_cast<uint32_t>(data.size())}};
    EXPECT_EQ(checkWithCabextract(buildCabinet(out.frames, 21, files), files, {data}), "") << t;
  }
}

TEST(LzxRoundTripCases, ResetFolderCompressesLikeAFreshCompressor) {
  const auto first = x86LikeBytes(150000, 9);
  const auto second = textBytes(120000, 10);
  const auto both = compressFolders({first, second}, 16);
  const auto fresh = compressFolder(second, 16);
  ASSERT_EQ(both[1].result, resultOk);
  EXPECT_EQ(both[1].stream(), fresh.stream());
  EXPECT_EQ(both[0].stream(), compressFolder(first, 16).stream());
}

TEST(LzxRoundTripCases, BenchmarkCorpus) {
  // The whole benchmark corpus as one folder: the folder TOLVEX_CORPUS
  // names, or one built here with the corpus recipe of bench/.
  std::string dir;
  if (const char* given = std::getenv("TOLVEX_CORPUS")) {
    dir = given;
  } else {
    const std::string script = LZX_SOURCE_DIR "/bench/make-corpus.sh";
    if (!std::ifstream(script)) GTEST_SKIP() << "no corpus recipe in this tree";
    dir = LZX_BINARY_DIR "/lzx-corpus";
    if (!std::ifstream(dir + "/MANIFEST")) {
      const std::string make = "'" + script + "' '" + dir + "' > '" + dir + ".log' 2>&1";
      ASSERT_EQ(std::system(make.c_str()), 0) << "see " << dir << ".log";
    }
  }
  const std::string list = "find '" + dir + "' -maxdepth 1 -type f | LC_ALL=C sort";
  std::vector<std::vector<uint8_t>> files;
  FILE* f = popen(list.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[4096];
  while (std::fgets(line, sizeof line, f)) {
    std::string path(line);
    path.erase(path.find_last_not_of("\n") + 1);
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) continue;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(in);
    files.push_back(bytes);
  }
  pclose(f);
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(roundTrip(files, 21), "");
}

}  // namespace
