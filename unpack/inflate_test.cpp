// The inflater against hand-made stored and fixed-code deflate blocks, the
// dynamic blocks of `gzip -9` (run as a black box), MSZIP history across
// blocks, and damaged or truncated input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "unpack/deflate_test_writer.h"
#include "unpack/inflate.h"

namespace {

using deflatetest::DeflateWriter;

class Inflate {
 public:
  Inflate() : memory_(inflaterMemorySize()) {
    f_ = inflaterCreate(memory_.data() + 3, static_cast<uint32_t>(memory_.size() - 3));
    if (!f_) f_ = inflaterCreate(memory_.data(), static_cast<uint32_t>(memory_.size()));
  }
  Inflater* get() { return f_; }
  DecodeResult raw(const std::vector<uint8_t>& in, std::vector<uint8_t>* out, uint32_t capacity = 32768) {
    out->assign(capacity, 0);
    uint32_t n = 0;
    DecodeResult r = inflaterDecodeRaw(f_, in.data(), static_cast<uint32_t>(in.size()), out->data(), capacity, &n);
    out->resize(r == decodeOk ? n : 0);
    return r;
  }
  DecodeResult mszip(const std::vector<uint8_t>& in, std::vector<uint8_t>* out, uint32_t size) {
    out->assign(size, 0);
    return inflaterDecodeMszip(f_, in.data(), static_cast<uint32_t>(in.size()), out->data(), size);
  }

 private:
  std::vector<uint8_t> memory_;
  Inflater* f_;
};

std::vector<uint8_t> withCk(std::vector<uint8_t> deflate) {
  deflate.insert(deflate.begin(), {'C', 'K'});
  return deflate;
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

TEST(Inflate, StoredAndFixedBlocks) {
  DeflateWriter w;
  std::vector<uint8_t> head = {'a', 'b', 'c', 'd', 'e'};
  w.stored(head, false);
  w.bits(0, 1), w.bits(1, 2);  // fixed, not final
  for (unsigned s : {0x78u, 0x79u, 0xFFu, 0x90u}) w.fixedSymbol(s);
  w.fixedMatch(3, 9);    // "abc" from the stored block
  w.fixedMatch(258, 1);  // a run of the last byte
  w.fixedMatch(11, 4);   // overlapping copy
  w.fixedSymbol(256);
  w.stored({}, false);   // an empty stored block
  w.bits(1, 1), w.bits(1, 2);
  w.fixedSymbol('z');
  w.fixedSymbol(256);
  std::vector<uint8_t> expected = {'a', 'b', 'c', 'd', 'e', 'x', 'y', 0xFF, 0x90, 'a', 'b', 'c'};
  for (int i = 0; i < 258; ++i) expected.push_back('c');
  for (int i = 0; i < 11; ++i) expected.push_back(expected[expected.size() - 4]);
  expected.push_back('z');

  Inflate f;
  std::vector<uint8_t> out;
  ASSERT_EQ(f.raw(w.finish(), &out), decodeOk);
  EXPECT_EQ(out, expected);
}

// MSZIP blocks reach back into the blocks before them in the folder, up to
// 32 KB; a reset forgets the history.
TEST(Inflate, MszipHistoryAcrossBlocks) {
  std::vector<uint8_t> first = randomBytes(32768, 9);
  DeflateWriter a;
  a.stored(first, true);
  std::vector<uint8_t> block1 = withCk(a.finish());

  DeflateWriter b;
  b.bits(1, 1), b.bits(1, 2);
  b.fixedMatch(100, 32768);  // the first byte of the previous block
  b.fixedMatch(20, 500);
  b.fixedSymbol(256);
  std::vector<uint8_t> block2 = withCk(b.finish());
  std::vector<uint8_t> expected(first.begin(), first.begin() + 100);
  for (int i = 0; i < 20; ++i) expected.push_back(first[32768 - 400 + i]);

  Inflate f;
  std::vector<uint8_t> out;
  ASSERT_EQ(f.mszip(block1, &out, 32768), decodeOk);
  EXPECT_EQ(out, first);
  ASSERT_EQ(f.mszip(block2, &out, 120), decodeOk);
  EXPECT_EQ(out, expected);
  // A third block sees the last 32 KB: the end of block 1, then block 2.
  DeflateWriter c;
  c.bits(1, 1), c.bits(1, 2);
  c.fixedMatch(130, 32768);
  c.fixedSymbol(256);
  std::vector<uint8_t> expected3(first.begin() + 120, first.begin() + 250);
  ASSERT_EQ(f.mszip(withCk(c.finish()), &out, 130), decodeOk);
  EXPECT_EQ(out, expected3);

  inflaterReset(f.get());
  EXPECT_EQ(f.mszip(block2, &out, 120), decodeDataError);
}

TEST(Inflate, RefusesDamagedStreams) {
  auto fixed = [](std::function<void(DeflateWriter&)> body) {
    DeflateWriter w;
    w.bits(1, 1), w.bits(1, 2);
    body(w);
    return w.finish();
  };
  auto dynamicHeader = [](unsigned hlit, unsigned hdist, unsigned hclen, std::vector<uint8_t> clLengths) {
    DeflateWriter w;
    w.bits(1, 1), w.bits(2, 2);
    w.bits(hlit - 257, 5), w.bits(hdist - 1, 5), w.bits(hclen - 4, 4);
    for (unsigned i = 0; i < hclen; ++i) w.bits(i < clLengths.size() ? clLengths[i] : 0, 3);
    return w;
  };
  // A dynamic block that would decode ("a", end of block) but for its
  // literal or distance count: every code in 9 bits.
  auto countsBeyondTheAlphabet = [&](unsigned hlit, unsigned hdist) {
    // Code-length code over 16, 17, 18, 0, 8, 7, 9: only 0 and 9, in 1 bit.
    DeflateWriter w = dynamicHeader(hlit, hdist, 7, {0, 0, 0, 1, 0, 0, 1});
    for (unsigned i = 0; i < hlit + hdist; ++i) w.code(1, 1);  // length 9
    // Canonical 9-bit codes: symbol s has code s.
    w.code('a', 9);
    w.code(256, 9);
    return w.finish();
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> deflate;
    uint32_t capacity;
  };
  std::vector<Case> cases = {
      {"block type 3", [] { DeflateWriter w; w.bits(1, 1), w.bits(3, 2); return w.finish(); }(), 100},
      {"stored length check", [] {
         DeflateWriter w;
         w.bits(1, 1), w.bits(0, 2), w.alignByte();
         w.bits(5, 16), w.bits(5, 16);
         for (int i = 0; i < 5; ++i) w.byte('a');
         return w.finish();
       }(), 100},
      {"stored bytes cut short", [] {
         DeflateWriter w;
         w.stored(std::vector<uint8_t>(50, 'a'), true);
         std::vector<uint8_t> v = w.finish();
         v.resize(v.size() - 1);
         return v;
       }(), 100},
      {"stored block larger than the output", [] {
         DeflateWriter w;
         w.stored(std::vector<uint8_t>(50, 'a'), true);
         return w.finish();
       }(), 49},
      {"distance before the start", fixed([](DeflateWriter& w) { w.fixedSymbol('a'), w.fixedMatch(3, 2), w.fixedSymbol(256); }), 100},
      {"match past the output", fixed([](DeflateWriter& w) { w.fixedSymbol('a'), w.fixedMatch(30, 1), w.fixedSymbol(256); }), 20},
      {"literals past the output", fixed([](DeflateWriter& w) { for (int i = 0; i < 5; ++i) w.fixedSymbol('a'); w.fixedSymbol(256); }), 4},
      {"length code 286", fixed([](DeflateWriter& w) { w.fixedSymbol('a'), w.fixedSymbol(286), w.code(0, 5); }), 100},
      {"distance code 30", fixed([](DeflateWriter& w) { w.fixedSymbol('a'), w.fixedSymbol(257), w.code(30, 5); }), 100},
      {"no end of block", fixed([](DeflateWriter& w) { w.fixedSymbol('a'); }), 100},
      {"287 literal codes", countsBeyondTheAlphabet(287, 1), 100},
      {"31 distance codes", countsBeyondTheAlphabet(257, 31), 100},
      {"over-subscribed code-length code", dynamicHeader(257, 1, 19, std::vector<uint8_t>(19, 1)).finish(), 100},
      {"repeat with nothing before", [&] {
         // Code-length code: symbols 16, 17, 18, 0 of length 2.
         DeflateWriter w = dynamicHeader(257, 1, 4, {2, 2, 2, 2});
         w.code(1, 2), w.bits(0, 2);  // symbol 16 (code 01) first
         return w.finish();
       }(), 100},
      {"zero run past the end", [&] {
         DeflateWriter w = dynamicHeader(257, 1, 4, {2, 2, 2, 2});
         for (int i = 0; i < 3; ++i) w.code(3, 2), w.bits(127, 7);  // symbol 18: 3 x 138 zeros > 258
         return w.finish();
       }(), 100},
  };
  for (const Case& c : cases) {
    Inflate f;
    std::vector<uint8_t> out;
    EXPECT_EQ(f.raw(c.deflate, &out, c.capacity), decodeDataError) << c.name;
  }

  // MSZIP framing: the signature, and the exact output size.
  DeflateWriter w;
  w.stored({1, 2, 3}, true);
  std::vector<uint8_t> good = withCk(w.finish());
  Inflate f;
  std::vector<uint8_t> out;
  EXPECT_EQ(f.mszip(good, &out, 3), decodeOk);
  std::vector<uint8_t> bad = good;
  bad[1] = 'J';
  struct Framing {
    const char* name;
    std::vector<uint8_t> block;
    uint32_t size;
  } framing[] = {
      {"more output expected", good, 4},
      {"less output expected", good, 2},
      {"no CK", bad, 3},
      {"one byte", {'C'}, 0},
  };
  for (const Framing& c : framing) {
    EXPECT_EQ(f.mszip(c.block, &out, c.size), decodeDataError) << c.name;
    // Refused from now on, until a reset starts a new folder.
    EXPECT_EQ(f.mszip(good, &out, 3), decodeDataError) << c.name;
    inflaterReset(f.get());
    EXPECT_EQ(f.mszip(good, &out, 3), decodeOk) << c.name;
  }
  uint8_t small[4];
  EXPECT_EQ(inflaterDecodeMszip(nullptr, good.data(), 5, small, 3), decodeBadArgument);
  std::vector<uint8_t> big(32769);
  EXPECT_EQ(inflaterDecodeMszip(f.get(), good.data(), static_cast<uint32_t>(good.size()), big.data(), 32769),
            decodeBadArgument);
  EXPECT_EQ(inflaterCreate(big.data(), 100), nullptr);
}

#ifndef _WIN32
// The gzip program makes the dynamic blocks; it runs on the native host only.

std::vector<uint8_t> sampleText(size_t n, uint32_t seed) {
  static const char* words[] = {"cabinet ", "folder ", "LZX ", "window ", "frame ", "the ", "of ",
                                "package ", "extract ", "\n", "0123456789 ", "deflate "};
  std::mt19937 rng(seed);
  std::vector<uint8_t> v;
  while (v.size() < n) {
    const char* w = words[rng() % 12];
    while (*w && v.size() < n) v.push_back(static_cast<uint8_t>(*w++));
  }
  return v;
}

// Raw deflate from the gzip program: its output minus the 10-byte header
// (no name with -n) and the 8-byte trailer.
std::vector<uint8_t> gzipDeflate(const std::vector<uint8_t>& data) {
  char inName[] = "/tmp/inflate_test_XXXXXX";
  int fd = mkstemp(inName);
  EXPECT_GE(fd, 0);
  FILE* f = fdopen(fd, "wb");
  if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
  fclose(f);
  std::string command = std::string("gzip -9 -n -c < ") + inName;
  FILE* p = popen(command.c_str(), "r");
  std::vector<uint8_t> gz;
  uint8_t buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) gz.insert(gz.end(), buffer, buffer + n);
  pclose(p);
  remove(inName);
  EXPECT_GE(gz.size(), 18u);
  EXPECT_EQ(gz[3], 0) << "gzip header flags";
  return std::vector<uint8_t>(gz.begin() + 10, gz.end() - 8);
}

// gzip -9 output: dynamic blocks for text, stored for random bytes.
TEST(Inflate, DecodesGzipStreams) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  } cases[] = {
      {"text", sampleText(32768, 1)},
      {"short text", sampleText(700, 2)},
      {"random", randomBytes(32768, 3)},
      {"mixed", [] {
         std::vector<uint8_t> v = sampleText(16000, 4);
         std::vector<uint8_t> r = randomBytes(8000, 5);
         v.insert(v.end(), r.begin(), r.end());
         std::vector<uint8_t> t = sampleText(8768, 6);
         v.insert(v.end(), t.begin(), t.end());
         return v;
       }()},
      {"one byte", {42}},
      {"empty", {}},
      {"runs", std::vector<uint8_t>(32768, 'q')},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> deflate = gzipDeflate(c.data);
    Inflate f;
    std::vector<uint8_t> out;
    ASSERT_EQ(f.raw(deflate, &out), decodeOk) << c.name;
    EXPECT_TRUE(out == c.data) << c.name;
    // The same stream as an MSZIP block.
    inflaterReset(f.get());
    ASSERT_EQ(f.mszip(withCk(deflate), &out, static_cast<uint32_t>(c.data.size())), decodeOk) << c.name;
    EXPECT_TRUE(out == c.data) << c.name;
  }
}

// Every truncation of gzip's streams is refused and reads nothing beyond the
// cut (the sanitizer build sees exact-size copies).
TEST(Inflate, TruncatedStreamsAreRefused) {
  for (const std::vector<uint8_t>& data : {sampleText(6000, 11), randomBytes(3000, 12)}) {
    std::vector<uint8_t> deflate = gzipDeflate(data);
    for (size_t n = 0; n < deflate.size(); ++n) {
      std::vector<uint8_t> cut(deflate.begin(), deflate.begin() + n);
      Inflate f;
      std::vector<uint8_t> out;
      DecodeResult r = f.raw(cut, &out);
      EXPECT_EQ(r, decodeDataError) << "cut at " << n << " of " << deflate.size();
    }
  }
}

#endif  // _WIN32

}  // namespace
