/*
 * Supplies the LZX tests with repeatable input, a tallying allocator and checks that compressed
 * folders decode to what went in. A folder is cut into chunks of up to 32768 bytes, and the frames
 * the compressor hands back are gathered by a callback. Those frames go straight to the project's
 * decoder, or into a cabinet built by hand that the cabextract program unpacks. The checks report
 * through a string: empty means success, other text names the first problem. The allocation tally
 * is state shared by the whole process, so a peak reading covers everything since the last reset.
 */
#include "lzx/testing/lzx_test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "lzx/lzx_encoder.h"
#include "lzx/lzx_finder_pool.h"
#include "unpack/lzx_decoder.h"

namespace lzxtest {

namespace {

// Maps each live block to the size asked for, since a free passes only the pointer. The local
// static is built on first use, so an allocation during another unit's static initialization finds
// it ready.
std::map<void*, uint32_t>& liveBlocks() {
  static std::map<void*, uint32_t> blocks;
  return blocks;
}
// liveBytes is the sum of the sizes in liveBlocks(); largest is its highest value since the last
// resetTally().
uint64_t liveBytes = 0, largest = 0;

// The context is the address of compressFolders' current pointer, hence the double indirection:
// the frame lands in whichever folder is being compressed now. The bytes are copied, so the frame
// does not depend on the compressor's buffer afterwards.
int collect(void* context, const uint8_t* data, int compressedSize, int uncompressedSize) {
  CompressOutput* out = *static_cast<CompressOutput**>(context);
  out->frames.push_back({std::vector<uint8_t>(data, data + compressedSize), uncompressedSize});
  return 0;
}

// Low byte first; bits above 16 are dropped without notice, so callers must pass values that fit.
void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}
void set32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// XORs little-endian 32-bit words into the seed. One to three leftover bytes are packed the other
// way round, first byte highest: a tail of 12 34 (hex) adds 0x1234, not 0x3412. The seed lets a
// second range continue an earlier sum.
uint32_t checksum(const uint8_t* p, size_t n, uint32_t seed) {
  uint32_t c = seed;
  size_t i = 0;
  // The cast matters for the top byte: promoted to signed int, a value of 0x80 or more would not
  // fit after a shift by 24.
  for (; i + 4 <= n; i += 4) c ^= p[i] | p[i + 1] << 8 | p[i + 2] << 16 | static_cast<uint32_t>(p[i + 3]) << 24;
  const size_t left = n - i;
  if (left == 3) c ^= p[i] << 16 | p[i + 1] << 8 | p[i + 2];
  if (left == 2) c ^= p[i] << 8 | p[i + 1];
  if (left == 1) c ^= p[i];
  return c;
}

#ifndef _WIN32
// ok tells whether the file could be opened, which separates a missing file from an empty one;
// both return no bytes.
std::vector<uint8_t> readFile(const std::string& path, bool& ok) {
  std::ifstream f(path, std::ios::binary);
  ok = static_cast<bool>(f);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
#endif

// Xorshift step that updates the caller's state in place. State 0 would stay 0 for good; the
// constants the callers add keep seed 0 away from it.
uint32_t rng(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

}  // namespace

// Returns zeroed memory. A request for 0 bytes still gets a real block, so null means failure
// alone; it is tallied as 0.
void* countingAlloc(uint32_t size) {
  void* p = std::calloc(1, size ? size : 1);
  if (p) {
    liveBlocks()[p] = size;
    liveBytes += size;
    if (liveBytes > largest) largest = liveBytes;
  }
  return p;
}
// A pointer not in the map, null included, leaves the tally alone and goes straight to free.
void countingFree(void* block) {
  auto it = liveBlocks().find(block);
  if (it != liveBlocks().end()) {
    liveBytes -= it->second;
    liveBlocks().erase(it);
  }
  std::free(block);
}
uint64_t bytesLive() { return liveBytes; }
uint64_t largestLive() { return largest; }
// The peak restarts from what is still allocated, not from 0, because those blocks count towards
// the next peak too.
void resetTally() { largest = liveBytes; }

std::vector<uint8_t> CompressOutput::stream() const {
  std::vector<uint8_t> all;
  for (const Frame& f : frames) all.insert(all.end(), f.data.begin(), f.data.end());
  return all;
}

// Runs all folders through one compressor with a reset after each, so state that leaks across a
// reset shows up as a differing stream. The first failure sticks: later folders are not compressed
// and carry the same result.
std::vector<CompressOutput> compressFolders(const std::vector<std::vector<uint8_t>>& folders,
                                            uint32_t windowBits, int finderThreads) {
  std::vector<CompressOutput> outs(folders.size());
  const uint32_t maxBlock = 32768;
  uint32_t maxOut = 0;
  LzxCompressor* h = nullptr;
  CompressOutput* current = nullptr;
  // The delivery context is fixed at create, so it points at a slot that
  // each folder fills in turn.
  CompressorResult r = lzxCreateThreaded(&maxBlock, {1u << windowBits, 65536}, finderThreads, countingAlloc,
                                         countingFree, &maxOut, &h, collect, &current);
  if (r != resultOk) {
    for (auto& o : outs) o.result = r;
    return outs;
  }
  // A negative count accepts whatever the encoder chose. Otherwise a different count is reported
  // as a failed create, so a threaded test cannot pass on the wrong number of threads.
  if (finderThreads >= 0 && lzx::finderThreads(*h->encoder) != static_cast<unsigned>(finderThreads)) {
    lzxDestroy(h);
    for (auto& o : outs) o.result = resultCreateFailed;
    return outs;
  }
  std::vector<uint8_t> outBuf(maxOut);
  for (size_t f = 0; f < folders.size(); ++f) {
    CompressOutput tmp;
    // Must be set before the first compress call, as collect writes through it.
    current = &tmp;
    const std::vector<uint8_t>& data = folders[f];
    size_t at = 0;
    // 70000 bytes go in as 32768, 32768 and 4464. An empty folder skips the loop and is only
    // flushed and reset.
    while (r == resultOk && at < data.size()) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(32768, data.size() - at));
      int estimate = 0;
      r = lzxCompressBlock(h, data.data() + at, n, outBuf.data(), maxOut, &estimate);
      at += n;
    }
    if (r == resultOk) r = lzxFlush(h);
    // The reset belongs to this folder's result: if it fails, the folder is marked failed even
    // though its frames were delivered.
    if (r == resultOk) r = lzxReset(h);
    tmp.result = r;
    outs[f] = std::move(tmp);
  }
  lzxDestroy(h);
  return outs;
}

CompressOutput compressFolder(const std::vector<uint8_t>& data, uint32_t windowBits,
                              int finderThreads) {
  return compressFolders({data}, windowBits, finderThreads)[0];
}

// Builds file records and data blocks first, because the header in front of them holds offsets and
// a total that depend on their sizes.
std::vector<uint8_t> buildCabinet(const std::vector<Frame>& frames, uint32_t windowBits,
                                  const std::vector<CabFile>& files) {
  std::vector<uint8_t> records;
  // Start of the next file within the uncompressed folder, not within the cabinet.
  uint32_t offset = 0;
  for (const CabFile& f : files) {
    put32(records, f.size);
    put32(records, offset);
    put16(records, 0);       // folder 0
    put16(records, 0x5A21);  // 2025-01-01
    put16(records, 0x6000);  // 12:00
    put16(records, 0x20);
    records.insert(records.end(), f.name.begin(), f.name.end());
    records.push_back(0);
    offset += f.size;
  }
  std::vector<uint8_t> blocks;
  for (const Frame& fr : frames) {
    std::vector<uint8_t> head;
    put16(head, static_cast<uint32_t>(fr.data.size()));
    put16(head, static_cast<uint32_t>(fr.uncompressed));
    // The sum runs over the data first and then the two size fields, so both must be in head by
    // now, though head is written ahead of the data.
    const uint32_t sum = checksum(head.data(), 4, checksum(fr.data.data(), fr.data.size(), 0));
    put32(blocks, sum);
    blocks.insert(blocks.end(), head.begin(), head.end());
    blocks.insert(blocks.end(), fr.data.begin(), fr.data.end());
  }
  std::vector<uint8_t> cab;
  // 36 header bytes plus one folder entry of 8. With the single file odd.bin, whose record takes
  // 16 + 7 + 1 = 24 bytes, the data starts at 44 + 24 = 68.
  const uint32_t fileOffset = 36 + 8;
  const uint32_t dataOffset = fileOffset + static_cast<uint32_t>(records.size());
  cab.insert(cab.end(), {'M', 'S', 'C', 'F'});
  put32(cab, 0);
  put32(cab, dataOffset + static_cast<uint32_t>(blocks.size()));
  put32(cab, 0);
  put32(cab, fileOffset);
  put32(cab, 0);
  cab.push_back(3);
  cab.push_back(1);
  put16(cab, 1);
  put16(cab, static_cast<uint32_t>(files.size()));
  put16(cab, 0);
  put16(cab, 0x1234);
  put16(cab, 0);
  put32(cab, dataOffset);
  // A 16-bit count, so at most 65535 frames; a 420 MB folder needs 13440.
  put16(cab, static_cast<uint32_t>(frames.size()));
  // The window exponent sits in the high byte: 21 gives 0x1503.
  put16(cab, 0x0003 | windowBits << 8);
  cab.insert(cab.end(), records.begin(), records.end());
  cab.insert(cab.end(), blocks.begin(), blocks.end());
  (void)set32;
  return cab;
}

#ifndef _WIN32
// Tests the archive, extracts it, then compares file by file; files and contents must run in
// parallel. Each stage is skipped once a problem is known, but the temporary folder is removed
// either way.
std::string checkWithCabextract(const std::vector<uint8_t>& cabinet,
                                const std::vector<CabFile>& files,
                                const std::vector<std::vector<uint8_t>>& contents) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lzxtest-XXXXXX";
  // mkdtemp overwrites the X characters in place, so it needs a writable copy with its own
  // terminator.
  std::vector<char> dirTemplate(pattern.begin(), pattern.end());
  dirTemplate.push_back('\0');
  const char* dir = mkdtemp(dirTemplate.data());
  if (!dir) return "no temporary folder";
  const std::string base = dir;
  const std::string cabPath = base + "/t.cab";
  {
    // The inner scope closes the stream, and so flushes it, before cabextract opens the file.
    std::ofstream f(cabPath, std::ios::binary);
    f.write(reinterpret_cast<const char*>(cabinet.data()), static_cast<std::streamsize>(cabinet.size()));
  }
  std::string problem;
  const std::string test = "cabextract -q -t '" + cabPath + "' > '" + base + "/log' 2>&1";
  // Also nonzero when cabextract is not installed, so a missing tool fails the check instead of
  // skipping it.
  if (std::system(test.c_str()) != 0) {
    bool ok;
    auto log = readFile(base + "/log", ok);
    problem = "cabextract -t failed: " + std::string(log.begin(), log.end());
  }
  if (problem.empty()) {
    const std::string extract = "cabextract -q -d '" + base + "/out' '" + cabPath + "' > '" + base +
                                "/log' 2>&1";
    if (std::system(extract.c_str()) != 0) problem = "cabextract -d failed";
  }
  for (size_t i = 0; problem.empty() && i < files.size(); ++i) {
    bool ok;
    const auto got = readFile(base + "/out/" + files[i].name, ok);
    if (!ok) problem = "missing " + files[i].name;
    else if (got != contents[i]) problem = "content differs: " + files[i].name;
  }
  const std::string clean = "rm -rf '" + base + "'";
  // A failed cleanup is reported only when nothing else went wrong, so it cannot hide the real
  // problem.
  if (std::system(clean.c_str()) != 0 && problem.empty()) problem = "cleanup failed";
  return problem;
}
#else
// The text is not empty, so a roundTrip that gets this far counts as failed here, not as passed
// unchecked.
std::string checkWithCabextract(const std::vector<uint8_t>&, const std::vector<CabFile>&,
                                const std::vector<std::vector<uint8_t>>&) {
  return "cabextract runs only in the native tree";
}
#endif

// Decodes the frames in order with one decoder, since matches may reach back into earlier frames.
// The vector memory backs the decoder and must outlive the loop.
std::string checkWithOwnDecoder(const std::vector<Frame>& frames, uint32_t windowBits,
                                const std::vector<uint8_t>& expected) {
  std::vector<uint8_t> memory(lzxDecoderMemorySize(windowBits));
  LzxDecoder* decoder = lzxDecoderCreate(memory.data(), static_cast<uint32_t>(memory.size()), windowBits);
  if (!decoder) return "no decoder";
  size_t at = 0;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    out.resize(static_cast<size_t>(f.uncompressed));
    if (lzxDecodeBlock(decoder, f.data.data(), static_cast<uint32_t>(f.data.size()), out.data(),
                       static_cast<uint32_t>(out.size())) != decodeOk) {
      return "own decoder refused frame " + std::to_string(i);
    }
    // The size test comes first: it keeps std::equal from reading past the end of expected when
    // the frames hold too much.
    if (at + out.size() > expected.size() ||
        !std::equal(out.begin(), out.end(), expected.begin() + static_cast<std::ptrdiff_t>(at))) {
      return "own decoder: frame " + std::to_string(i) + " differs";
    }
    at += out.size();
  }
  return at == expected.size() ? "" : "own decoder: output too short";
}

// Joins the files into one folder, compresses it, checks the shape of the frames, then runs both
// decoders. The generated names f0.bin, f1.bin and so on tie each extracted file to its content.
std::string roundTrip(const std::vector<std::vector<uint8_t>>& files, uint32_t windowBits) {
  std::vector<uint8_t> folder;
  std::vector<CabFile> names;
  for (size_t i = 0; i < files.size(); ++i) {
    folder.insert(folder.end(), files[i].begin(), files[i].end());
    names.push_back({"f" + std::to_string(i) + ".bin", static_cast<uint32_t>(files[i].size())});
  }
  const CompressOutput out = compressFolder(folder, windowBits);
  if (out.result != resultOk) return "compressor failed with " + std::to_string(out.result);
  uint64_t total = 0;
  for (size_t i = 0; i < out.frames.size(); ++i) {
    const Frame& f = out.frames[i];
    total += static_cast<uint64_t>(f.uncompressed);
    // Only the last frame may be short: 32769 bytes must give frames of 32768 and 1.
    if (i + 1 < out.frames.size() && f.uncompressed != 32768) return "short frame before the last";
    // A negative size would have wrapped total above, but this returns before total is used.
    if (f.uncompressed <= 0 || f.uncompressed > 32768) return "frame with bad uncompressed size";
    if (f.data.empty() || f.data.size() > 32768 + 6144) return "frame with bad compressed size";
  }
  if (total != folder.size()) return "frames do not cover the folder";
  // An empty folder must yield no frames, so there is nothing to decode and the check ends here.
  if (folder.empty()) return out.frames.empty() ? "" : "frames for an empty folder";
  const std::string own = checkWithOwnDecoder(out.frames, windowBits, folder);
  if (!own.empty()) return own;
  return checkWithCabextract(buildCabinet(out.frames, windowBits, names), names, files);
}

// SHA-256 (FIPS 180-4), small and unhurried.
std::string sha256Hex(const std::vector<uint8_t>& bytes) {
  static const uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::vector<uint8_t> m = bytes;
  const uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
  // Pads to 8 bytes short of a block, leaving room for the bit length. A 3-byte message fits one
  // block; a 56-byte one is 57 bytes after the 0x80, grows to 120 and takes two.
  m.push_back(0x80);
  while (m.size() % 64 != 56) m.push_back(0);
  for (int i = 7; i >= 0; --i) m.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  // n must be 1 to 31, as a shift by 32 is undefined.
  auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (size_t c = 0; c < m.size(); c += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      w[i] = static_cast<uint32_t>(m[c + 4 * i]) << 24 | m[c + 4 * i + 1] << 16 |
             m[c + 4 * i + 2] << 8 | m[c + 4 * i + 3];
    }
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], cc = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & cc) ^ (b & cc));
      // The order matters: each variable takes its neighbour's old value, and e must read d before
      // d is overwritten.
      hh = g; g = f; f = e; e = d + t1; d = cc; cc = b; b = a; a = t1 + t2;
    }
    h[0] += a; h[1] += b; h[2] += cc; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
  }
  char out[65];
  // Each call writes 8 digits and a terminator that the next call overwrites; the last terminator
  // lands in out[64].
  for (int i = 0; i < 8; ++i) std::snprintf(out + 8 * i, 9, "%08x", h[i]);
  return std::string(out, 64);
}

// The same seed always gives the same bytes. The multiplier is odd, so different seeds start from
// different states.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t s = seed * 2654435761u + 1;
  for (auto& b : v) b = static_cast<uint8_t>(rng(s) >> 24);
  return v;
}

// Compressible text: words from a short list, so repeats are frequent. For one seed, a shorter
// result is a prefix of a longer one.
std::vector<uint8_t> textBytes(size_t n, uint32_t seed) {
  static const char* words[] = {"the", "package", "folder", "window", "cabinet", "of", "and",
                                "a", "file", "is", "to", "compressed", "data", "block", "in",
                                "setup", "install", "program", "with", "for", "each", "frame",
                                "reader", "bytes", "size", "offset", "match", "tree", "code"};
  std::vector<uint8_t> v;
  uint32_t s = seed * 2654435761u + 7;
  while (v.size() < n) {
    const char* w = words[rng(s) % (sizeof words / sizeof *words)];
    v.insert(v.end(), w, w + std::strlen(w));
    // Of 16 values, one gives a newline, one a comma and the other 14 a space.
    const uint32_t r = rng(s) % 16;
    v.push_back(r == 0 ? '\n' : r == 1 ? ',' : ' ');
  }
  v.resize(n);
  return v;
}

// Mixes pieces by a draw from 0 to 7: three values give a call, one a prologue, one a lone 0xE8
// and three a pair of filler bytes. This exercises the translation of call operands that LZX
// applies to x86 code.
std::vector<uint8_t> x86LikeBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v;
  uint32_t s = seed * 2654435761u + 13;
  static const uint8_t prologue[] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x53, 0x56, 0x57};
  while (v.size() < n) {
    const uint32_t r = rng(s) % 8;
    if (r < 3) {
      // call rel32 to a nearby function
      v.push_back(0xE8);
      // Range -100000 to 99999, so calls point both ways. The operand is written low byte first:
      // -2 becomes FE FF FF FF.
      const int32_t rel = static_cast<int32_t>(rng(s) % 200000) - 100000;
      for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(static_cast<uint32_t>(rel) >> (8 * i)));
    } else if (r < 4) {
      v.insert(v.end(), prologue, prologue + sizeof prologue);
    } else if (r < 5) {
      // Whatever comes next is then read as its operand, so the compressor and decoder must agree
      // on it even where no call was meant.
      v.push_back(0xE8);  // a lone 0xE8 inside other bytes
    } else {
      // The filler bytes lie in 0 to 31 and 0x40 to 0x47, so they never add an 0xE8 of their own.
      v.push_back(static_cast<uint8_t>(rng(s) >> 27));
      v.push_back(static_cast<uint8_t>(0x40 + (rng(s) >> 29)));
    }
  }
  // Cuts to the exact size, which may split a call in the middle of its operand.
  v.resize(n);
  return v;
}

}  // namespace lzxtest
