// Fixed digests of the compressed streams of a few generated inputs: the
// output is part of the format, so speed work must never change it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lzx/testing/lzx_test_support.h"

using namespace lzxtest;

namespace {

std::vector<uint8_t> mixed(size_t n) {
  std::vector<uint8_t> v;
  for (uint32_t i = 0; v.size() < n; ++i) {
    auto part = i % 3 == 0 ? x86LikeBytes(90000, i) : i % 3 == 1 ? textBytes(70000, i) : randomBytes(20000, i);
    v.insert(v.end(), part.begin(), part.end());
  }
  v.resize(n);
  return v;
}

// Text broken by runs of one byte value, short and long, some of a value
// just seen (a repeat offset of 1 may be at hand) and some new: the parser
// codes runs in several ways and puts fewer positions of some into the trees.
std::vector<uint8_t> runs(size_t n) {
  std::vector<uint8_t> v;
  uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (uint32_t i = 0; v.size() < n; ++i) {
    auto part = textBytes(300 + next() % 4000, i);
    v.insert(v.end(), part.begin(), part.end());
    const uint32_t r = next();
    const uint32_t len = r % 5 == 0 ? 16 + (r >> 8) % 4 : 1 + (r >> 8) % (r % 3 == 0 ? 3000 : 60);
    const uint8_t value = r % 7 < 3 ? 0 : static_cast<uint8_t>(r >> 24);
    v.insert(v.end(), len, value);
  }
  v.resize(n);
  return v;
}

TEST(LzxGolden, StreamDigests) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    uint32_t windowBits;
    const char* digest;
  } cases[] = {
      {"text", textBytes(200000, 21), 21, "6905f8166e30b1bcb1dfce30f4f5aa6089898c3ab23f28c9133773ba23524644"},
      {"x86", x86LikeBytes(300000, 22), 21, "9f838b7a4f91a888fb7a99a2ea901fb2f76f4b14e3790beeaf2d7352a4879f4b"},
      {"short", textBytes(5000, 23), 15, "4939a030df69fe94669c0f240fec643599f7ff34f9b6a79f3507a8bd4926317f"},
      {"sliding mixed", mixed(2400000), 21, "cdb3591ef604c4f63f72c44b04dc23ce890557cd4ff53ad1d8aac74fe91686cd"},
      {"sliding mixed, small window", mixed(700000), 16, "2f6413680e1506b443114934d6c2662d2c435c5bd34d8565e7f9f7a096247b15"},
      {"runs", runs(600000), 17, "52a31e9e3bb47b3fd89a2130a69ecdfe3305926778378b83c9369adc25ff8bb5"},
  };
  // The match-finder threads (none, some, as many as a new compressor takes
  // here), as lzxCreateThreaded sets them, must never show in the output.
  // Under Wine the default and none suffice: the thread counts are gone
  // through natively.
#ifdef _WIN32
  const std::vector<int> threadCounts = {-1, 0};
#else
  const std::vector<int> threadCounts = {-1, 0, 1, 3};
#endif
  for (const Case& k : cases) {
    for (int threads : threadCounts) {
      const CompressOutput out = compressFolder(k.data, k.windowBits, threads);
      ASSERT_EQ(out.result, resultOk) << k.name << ", threads " << threads;
      EXPECT_EQ(sha256Hex(out.stream()), k.digest) << k.name << ", threads " << threads;
    }
  }
}

TEST(LzxGolden, Sha256KnownAnswers) {
  EXPECT_EQ(sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex({'a', 'b', 'c'}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(sha256Hex(std::vector<uint8_t>(two.begin(), two.end())),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

}  // namespace

namespace {

// Words of a small vocabulary in random order, with a run shorter than a
// long match every few words: the threads search such runs themselves
// (away from a span's limit they lose no positions to a run match).
std::vector<uint8_t> wordsAndRuns(size_t n, uint32_t seed) {
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  std::vector<std::vector<uint8_t>> words(48);
  for (auto& w : words) {
    w.resize(18 + (next() >> 16) % 12);
    for (auto& c : w) c = static_cast<uint8_t>('a' + (next() >> 16) % 26);
  }
  std::vector<uint8_t> v;
  while (v.size() < n) {
    const auto& w = words[(next() >> 16) % words.size()];
    v.insert(v.end(), w.begin(), w.end());
    if ((next() >> 16) % 3 == 0) v.insert(v.end(), 18 + (next() >> 16) % 30, static_cast<uint8_t>(0x80 + (next() >> 16) % 128));
  }
  v.resize(n);
  return v;
}

// A span that reaches its limit on a run match: the last copy of a text
// block is matched against two earlier copies with byte changes 20 bytes
// apart, so matches stay short but always reach past the next position and
// one span runs on; a run of a new value placed where the span meets its
// limit is then taken as a new distance-1 match, whose inner positions from
// the third on stay out of the trees.
std::vector<uint8_t> spanLimitOnRun() {
  const uint32_t runAt = 3800, runLength = 37;
  const std::vector<uint8_t> text = textBytes(4000, 9);
  auto copy = [&](int changesAt, uint32_t runBytes) {
    std::vector<uint8_t> v(text.begin(), text.begin() + runAt);
    if (changesAt >= 0) {
      for (size_t i = static_cast<size_t>(changesAt); i < v.size(); i += 40) v[i] ^= 0x40;
    }
    v.insert(v.end(), runBytes, 0xF7);
    v.insert(v.end(), text.begin() + runAt, text.end());
    return v;
  };
  std::vector<uint8_t> v = copy(0, 3);
  const auto second = copy(20, 3);
  v.insert(v.end(), second.begin(), second.end());
  // Pairs seen nowhere else, so no span runs from here into the last copy.
  for (uint32_t i = 0; i < 64; ++i) v.push_back(static_cast<uint8_t>(0x80 + i));
  const auto last = copy(-1, runLength);
  v.insert(v.end(), last.begin(), last.end());
  return v;
}

// Stretches of trivial tree work (a run, a short period) between stretches
// of real work: the parser searches the trivial chunks itself and hands the
// others to the threads again, several times within one folder.
std::vector<uint8_t> trivialBetweenWork() {
  std::vector<uint8_t> v(200000, 0);
  auto add = [&v](const std::vector<uint8_t>& part) { v.insert(v.end(), part.begin(), part.end()); };
  add(textBytes(150000, 3));
  for (uint32_t i = 0; i < 150000; ++i) v.push_back(static_cast<uint8_t>("xyz"[i % 3]));
  add(x86LikeBytes(150000, 4));
  v.insert(v.end(), 100000, 0x55);
  add(textBytes(100000, 5));
  return v;
}

// Inputs that push the match-finder threads' hand-over: folders that are
// one run, runs of every length next to text, a window that slides every
// few chunks, trivial stretches between real work, and several folders
// through one compressor with resets.
TEST(LzxFinderThreads, SameBytesAsSearchingInline) {
  std::vector<uint8_t> zeros(300000, 0);
  std::vector<uint8_t> runsThenRandom = runs(250000);
  const auto noise = randomBytes(60000, 5);
  runsThenRandom.insert(runsThenRandom.end(), noise.begin(), noise.end());
  const std::vector<std::vector<uint8_t>> folders = {zeros, runs(400000), {}, mixed(300000),
                                                     runsThenRandom, textBytes(1, 2),
                                                     wordsAndRuns(400000, 1), wordsAndRuns(400000, 2),
                                                     spanLimitOnRun(), trivialBetweenWork()};
  for (uint32_t windowBits : {15u, 17u}) {
    const auto inline0 = compressFolders(folders, windowBits, 0);
    for (int threads : {1, 2, 5, 8}) {
      const auto threaded = compressFolders(folders, windowBits, threads);
      ASSERT_EQ(threaded.size(), inline0.size());
      for (size_t f = 0; f < folders.size(); ++f) {
        ASSERT_EQ(threaded[f].result, resultOk) << f;
        EXPECT_EQ(threaded[f].stream(), inline0[f].stream())
            << "folder " << f << ", window 2^" << windowBits << ", threads " << threads;
      }
    }
    for (size_t f = 0; f < folders.size(); ++f) {
      EXPECT_EQ(checkWithOwnDecoder(inline0[f].frames, windowBits, folders[f]), "") << f;
    }
  }
}

}  // namespace
