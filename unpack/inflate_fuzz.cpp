// libFuzzer target for the inflater. The first byte picks a mode:
//  - raw: the rest is a series of MSZIP blocks (16-bit size, 16-bit output
//    size, bytes), decoded in order with history, until one fails;
//  - made: the rest steers the test writer through stored and fixed-code
//    blocks (with back-references into the previous blocks), which must
//    decode to what was written; the last three bytes may damage one byte,
//    after which only safety counts.
// Every block is copied to a buffer of its exact size, so that the sanitizers
// catch any read past it.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "unpack/deflate_test_writer.h"
#include "unpack/inflate.h"

using deflatetest::DeflateWriter;

namespace {

struct Bytes {
  const uint8_t* p;
  size_t n;
  uint32_t next() { return n ? (--n, *p++) : 0; }
  uint32_t next16() { return next() | (next() << 8); }
};

void madeBlocks(Inflater* f, Bytes in) {
  uint8_t damage[3] = {0, 0, 0};
  if (in.n >= 3) {
    memcpy(damage, in.p + in.n - 3, 3);
    in.n -= 3;
  }
  std::vector<std::vector<uint8_t>> blocks, expected;
  std::vector<uint8_t> all;  // the folder so far
  for (int b = 0; b < 4 && in.n; ++b) {
    DeflateWriter w;
    std::vector<uint8_t> out;
    size_t historyStart = all.size() > 32768 ? all.size() - 32768 : 0;
    int parts = 1 + in.next() % 3;
    for (int part = 0; part < parts; ++part) {
      bool final = part + 1 == parts;
      if (in.next() & 1) {
        std::vector<uint8_t> data(in.next() * 20);
        if (out.size() + data.size() > 32768) data.resize(32768 - out.size());
        for (auto& c : data) c = static_cast<uint8_t>(in.next());
        w.stored(data, final);
        out.insert(out.end(), data.begin(), data.end());
        continue;
      }
      w.bits(final, 1);
      w.bits(1, 2);
      uint32_t count = in.next() * 3;
      for (uint32_t k = 0; k < count && in.n && out.size() < 32768; ++k) {
        uint32_t c = in.next();
        size_t reach = all.size() - historyStart + out.size();
        uint32_t room = static_cast<uint32_t>(32768 - out.size());
        if (c < 160 || reach == 0 || room < 3) {
          w.fixedSymbol(c & 0xFF);
          out.push_back(static_cast<uint8_t>(c));
          continue;
        }
        uint32_t length = 3 + in.next() % 256;
        if (length > room) length = room;
        uint32_t distance = 1 + in.next16() % (reach < 32768 ? reach : 32768);
        w.fixedMatch(length, distance);
        for (uint32_t i = 0; i < length; ++i) {
          size_t back = distance;
          uint8_t v = back <= out.size() ? out[out.size() - back] : all[all.size() - (back - out.size())];
          out.push_back(v);
        }
      }
      w.fixedSymbol(256);
    }
    std::vector<uint8_t> bytes = w.finish();
    bytes.insert(bytes.begin(), {'C', 'K'});
    blocks.push_back(bytes);
    expected.push_back(out);
    all.insert(all.end(), out.begin(), out.end());
  }
  if (blocks.empty()) return;
  uint32_t which = damage[0] % blocks.size();
  bool damaged = damage[2] != 0;
  if (damaged) blocks[which][(damage[1] * 131u) % blocks[which].size()] ^= damage[2];
  for (size_t i = 0; i < blocks.size(); ++i) {
    std::vector<uint8_t> out(expected[i].size());
    DecodeResult r = inflaterDecodeMszip(f, blocks[i].data(), static_cast<uint32_t>(blocks[i].size()), out.data(),
                                         static_cast<uint32_t>(out.size()));
    if (damaged) {
      if (r != decodeOk) return;
    } else if (r != decodeOk || out != expected[i]) {
      abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static std::vector<uint8_t> memory(inflaterMemorySize());
  Inflater* f = inflaterCreate(memory.data(), static_cast<uint32_t>(memory.size()));
  Bytes in{data + 1, size - 1};
  if (data[0] & 1) {
    madeBlocks(f, in);
    return 0;
  }
  while (in.n >= 4) {
    uint32_t inSize = in.next16() % 4096;
    uint32_t outSize = in.next16() % 32769;
    if (inSize > in.n) inSize = static_cast<uint32_t>(in.n);
    std::vector<uint8_t> block(in.p, in.p + inSize);
    in.p += inSize;
    in.n -= inSize;
    std::vector<uint8_t> out(outSize);
    if (inflaterDecodeMszip(f, block.data(), inSize, out.data(), outSize) != decodeOk) break;
  }
  return 0;
}
