// libFuzzer target for the LZX decoder. The first byte picks the window and
// one of two modes:
//  - raw: the rest is a series of data blocks (16-bit input size, 16-bit
//    output size, bytes), decoded in order until one fails;
//  - made: the rest steers the test writer through a valid folder of
//    verbatim, aligned and uncompressed blocks, which must decode to what the
//    writer's model says; the last three bytes may then damage one byte, after
//    which only safety counts.
// Every block is copied to a buffer of its exact size, so that the sanitizers
// catch any read past it.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "unpack/lzx_decoder.h"
#include "unpack/lzx_test_writer.h"

using namespace lzxtest;

namespace {

struct Bytes {
  const uint8_t* p;
  size_t n;
  uint32_t next() { return n ? (--n, *p++) : 0; }
  uint32_t next16() { return next() | (next() << 8); }
};

unsigned slotsFor(unsigned bits) { return bits < 20 ? 2 * bits : bits == 20 ? 42 : 50; }

DecodeResult decodeAll(LzxDecoder* d, const std::vector<Frame>& frames, std::vector<uint8_t>* out) {
  for (const Frame& f : frames) {
    std::vector<uint8_t> in(f.bytes);
    std::vector<uint8_t> block(f.size);
    DecodeResult r = lzxDecodeBlock(d, in.data(), static_cast<uint32_t>(in.size()), block.data(), f.size);
    if (r != decodeOk) return r;
    out->insert(out->end(), block.begin(), block.end());
  }
  return decodeOk;
}

void madeFolder(LzxDecoder* d, unsigned bits, Bytes in) {
  const unsigned slots = slotsFor(bits);
  uint8_t damage[3] = {0, 0, 0};
  if (in.n >= 3) {
    memcpy(damage, in.p + in.n - 3, 3);
    in.n -= 3;
  }
  Folder folder(slots);
  folder.padInNextFrame = in.next() & 1;
  Model model;
  folder.header(0);
  Trees base = defaultTrees(slots);
  for (int block = 0; block < 6 && in.n; ++block) {
    uint32_t kind = in.next() % 4;
    if (kind == 3) {
      std::vector<uint8_t> raw(1 + in.next() * 37);
      for (auto& b : raw) b = static_cast<uint8_t>(in.next());
      for (auto& b : raw)
        if (b == 0xE8) b = 0;
      uint32_t r0 = 1 + in.next(), r1 = 1 + in.next(), r2 = 1 + in.next();
      folder.uncompressed(raw, r0, r1, r2);
      model.out.insert(model.out.end(), raw.begin(), raw.end());
      model.r0 = r0, model.r1 = r1, model.r2 = r2;
      continue;
    }
    int type = kind == 2 ? 2 : 1;
    Trees t = base;
    if (in.next() & 1) {
      // Other lengths: literals above 0x7F unused, so runs of zeros occur.
      for (unsigned s = 0x80; s < 256; ++s) t.main[s] = 0;
      t.aligned = {2, 2, 3, 3, 4, 4, 4, 4};
    }
    std::vector<Item> items;
    uint32_t size = 0;
    // Simulate positions so that every match stays inside the data so far
    // and inside its frame.
    uint32_t pos = static_cast<uint32_t>(model.out.size());
    uint32_t r0 = model.r0, r1 = model.r1, r2 = model.r2;
    uint32_t count = 1 + in.next() * 4;
    for (uint32_t k = 0; k < count && in.n; ++k) {
      uint32_t c = in.next();
      uint32_t room = 32768 - (pos + size) % 32768;
      if (c < 128 || room < 2) {
        uint8_t b = static_cast<uint8_t>(c < 128 ? c : c & 0x7F);
        items.push_back(lit(b));
        size += 1;
        continue;
      }
      uint32_t length = 2 + in.next();
      if (length > room) length = room;
      uint32_t have = pos + size;
      uint32_t off;
      uint32_t which = c % 4;
      uint32_t cand[3] = {r0, r1, r2};
      // LZX offsets reach at most the window size - 3 back.
      uint32_t farthest = (1u << bits) - 3;
      uint32_t limit = have < farthest ? have : farthest;
      if (which < 3 && cand[which] <= limit && cand[which] > 0) {
        off = which;
      } else {
        if (have == 0) { items.push_back(lit(1)); size += 1; continue; }
        uint32_t dist = 1 + (in.next16() | (in.next() << 16)) % limit;
        off = dist + 2;
      }
      if (off == 1) std::swap(r0, r1);
      else if (off == 2) std::swap(r0, r2);
      else if (off >= 3) { r2 = r1; r1 = r0; r0 = off - 2; }
      items.push_back(match(length, off));
      size += length;
    }
    if (!size) continue;
    folder.treeBlock(type, size, t, in.next() & 1);
    folder.items(type, t, items);
    model.apply(items);
  }
  folder.finish();
  if (folder.frames.empty()) return;
  uint32_t which = damage[0] % folder.frames.size();
  bool damaged = damage[2] != 0 && !folder.frames[which].bytes.empty();
  if (damaged) {
    std::vector<uint8_t>& bytes = folder.frames[which].bytes;
    bytes[(damage[1] * 131u) % bytes.size()] ^= damage[2];
  }
  std::vector<uint8_t> out;
  DecodeResult r = decodeAll(d, folder.frames, &out);
  if (!damaged && (r != decodeOk || out != model.out)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Bytes in{data + 1, size - 1};
  unsigned bits = 15 + (data[0] >> 1) % 7;
  static std::vector<uint8_t> memory(lzxDecoderMemorySize(21));
  LzxDecoder* d = lzxDecoderCreate(memory.data(), static_cast<uint32_t>(memory.size()), bits);
  if (data[0] & 1) {
    madeFolder(d, bits, in);
    return 0;
  }
  std::vector<Frame> frames;
  while (in.n >= 4) {
    uint32_t inSize = in.next16() % 4096;
    uint32_t outSize = in.next16() % 32769;
    if (inSize > in.n) inSize = static_cast<uint32_t>(in.n);
    frames.push_back(Frame{std::vector<uint8_t>(in.p, in.p + inSize), outSize});
    in.p += inSize;
    in.n -= inSize;
  }
  std::vector<uint8_t> out;
  decodeAll(d, frames, &out);
  return 0;
}
