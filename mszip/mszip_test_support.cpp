/*
 * Makes inputs for the MSZIP tests, counts the encoder's allocations and decodes its blocks with
 * zlib, so a test can compress data and check the result without relying on the project's own
 * inflater. The random, text and chunk inputs depend only on size and seed, which makes a failure
 * repeatable, while the code input is read from the running program. Both allocator functions work
 * on one shared log, which a test can set beforehand to refuse a chosen call and read afterwards
 * for blocks still live.
 */
#include "mszip/mszip_test_support.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mszip_test {

AllocationLog& allocationLog() {
  static AllocationLog log;
  return log;
}

void* countingAllocate(uint32_t size) {
  AllocationLog& log = allocationLog();
  uint32_t call = log.calls++;
  // The cast is reached only for a non-negative refuseCall, so -1 cannot turn into a huge index.
  if (log.refuseCall >= 0 && call == static_cast<uint32_t>(log.refuseCall)) return nullptr;
  ++log.live;
  log.bytes += size;
  return std::calloc(1, size);
}

void countingRelease(void* block) {
  --allocationLog().live;
  std::free(block);
}

namespace {
uint32_t nextRandom(uint32_t& state) {
  // A xorshift step: the state is updated in place and must never be zero, or every later value is
  // zero too.
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}
}  // namespace

Bytes randomBytes(size_t size, uint32_t seed) {
  Bytes out(size);
  uint32_t state = seed | 1u;
  for (auto& b : out) b = static_cast<uint8_t>(nextRandom(state) >> 24);
  return out;
}

Bytes textBytes(size_t size, uint32_t seed) {
  static const char* const words[] = {
      "the",     "cabinet", "folder", "file",   "data",     "block",   "window",  "of",    "and",  "to",
      "package", "install", "setup",  "a",      "is",       "with",    "for",     "that",  "this", "compress",
      "history", "wizard",  "page",   "button", "progress", "extract", "command", "path",  "size", "program",
      "license", "software", "free",  "copy",   "modify",   "without", "warranty", "terms", "under", "version"};
  constexpr size_t wordCount = sizeof words / sizeof words[0];
  Bytes out;
  out.reserve(size + 16);
  uint32_t state = seed | 1u;
  while (out.size() < size) {
    const char* w = words[nextRandom(state) % wordCount];
    out.insert(out.end(), w, w + std::strlen(w));
    uint32_t r = nextRandom(state) % 16;
    // Of 16 equally likely values three give punctuation or a line break and 13 a space.
    out.push_back(r == 0 ? '.' : r == 1 ? ',' : r == 2 ? '\n' : ' ');
  }
  out.resize(size);
  return out;
}

Bytes codeBytes(size_t size) {
  Bytes out;
  if (FILE* f = std::fopen("/proc/self/exe", "rb")) {
    out.resize(size);
    out.resize(std::fread(out.data(), 1, size, f));
    std::fclose(f);
  }
  while (out.size() < size) out.push_back(static_cast<uint8_t>(out.size() * 31));
  return out;
}

Bytes repeatedChunks(size_t size, uint32_t seed) {
  Bytes out;
  uint32_t chunk = 0;
  while (out.size() < size) {
    Bytes piece = randomBytes(64, seed + chunk++);
    for (int i = 0; i < 3; ++i) out.insert(out.end(), piece.begin(), piece.end());
  }
  out.resize(size);
  return out;
}

DecodedBlock decodeMszipBlock(const Bytes& block, const Bytes& history) {
  DecodedBlock result;
  if (block.size() < 2 || block[0] != 'C' || block[1] != 'K') {
    result.error = "no CK signature";
    return result;
  }
  z_stream z{};
  // Negative window bits select raw deflate, with no zlib header or checksum, and 15 gives the 32
  // KB window that a full block of history needs.
  if (inflateInit2(&z, -15) != Z_OK) {
    result.error = "inflateInit2 failed";
    return result;
  }
  // The previous block is loaded as if it had just been decoded, so distances reaching before this
  // block's start resolve into it.
  if (!history.empty() &&
      inflateSetDictionary(&z, history.data(), static_cast<uInt>(history.size())) != Z_OK) {
    inflateEnd(&z);
    result.error = "inflateSetDictionary failed";
    return result;
  }
  Bytes in(block.begin() + 2, block.end());
  // Twice the encoder's largest block, so output that is somewhat too long still shows its real
  // size to the test.
  result.data.resize(65536);
  z.next_in = in.data();
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = result.data.data();
  z.avail_out = static_cast<uInt>(result.data.size());
  // Z_BLOCK stops at the end of every deflate block, which counts them;
  // bit 64 of data_type marks the last one.
  int rc;
  bool sawLast = false;
  // The loop always ends: once input or output space runs out, inflate makes no progress and
  // returns Z_BUF_ERROR. That sets no message, hence the fallback text below.
  while ((rc = inflate(&z, Z_BLOCK)) == Z_OK) {
    if (z.data_type & 128) {
      ++result.deflateBlocks;
      if (z.data_type & 64) sawLast = true;
    }
  }
  if (rc == Z_STREAM_END) {
    // Counts a final block that ended the stream without a stop of its own; sawLast keeps it from
    // being counted twice.
    if (!sawLast) ++result.deflateBlocks;
    if (z.avail_in != 0) {
      result.error = "bytes after the end of the deflate stream";
    } else {
      result.ok = true;
    }
  } else {
    result.error = std::string("inflate: ") + (z.msg ? z.msg : "stream ends early");
  }
  result.data.resize(z.total_out);
  inflateEnd(&z);
  // A failed decode hands back no partial data, but deflateBlocks keeps the count reached.
  if (!result.ok) result.data.clear();
  return result;
}

}  // namespace mszip_test
