// Test allocator and sample inputs for the MSZIP tests.
#include "mszip/mszip_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mszip_test {

// The log is built on first use and shared by the whole program, so its counts carry over from one
// test to the next unless a test resets them.
AllocationLog& allocationLog() {
  static AllocationLog log;
  return log;
}

void* countingAllocate(uint32_t size) {
  AllocationLog& log = allocationLog();
  // The index is taken before the refusal check, so a refused call counts too: refuseCall 0
  // refuses the first call after a reset and lets the second through. A refusal leaves live and
  // bytes unchanged.
  uint32_t call = log.calls++;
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
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}
}  // namespace

Bytes randomBytes(size_t size, uint32_t seed) {
  Bytes out(size);
  // The generator maps zero to zero for ever, so the lowest bit is forced on. An even seed
  // therefore gives the same bytes as the odd one after it, such as 62 and 63.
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
  // The last word can overshoot by at most 8 bytes (8 letters and a separator, begun one byte
  // short), so this reserve spares any reallocation.
  out.reserve(size + 16);
  uint32_t state = seed | 1u;
  while (out.size() < size) {
    const char* w = words[nextRandom(state) % wordCount];
    out.insert(out.end(), w, w + std::strlen(w));
    uint32_t r = nextRandom(state) % 16;
    out.push_back(r == 0 ? '.' : r == 1 ? ',' : r == 2 ? '\n' : ' ');
  }
  out.resize(size);
  return out;
}

Bytes codeBytes(size_t size) {
  Bytes out;
  if (FILE* f = std::fopen("/proc/self/exe", "rb")) {
    out.resize(size);
    // Shrinks to what was really read; the loop below fills the rest, or everything when the image
    // cannot be opened.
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
  // Each round adds 192 bytes, so 100000 takes 521 rounds and cuts 32 bytes off the last.
  out.resize(size);
  return out;
}

}  // namespace mszip_test
