// An independent reader of package files for the tests: its own byte
// parsing, CRC and unscrambling, sharing no code with the writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace probe {

// Needs four readable bytes at `p`. The top byte is cast before its shift because a promoted int
// would overflow from 0x80 up.
inline uint32_t le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The CRC-32 computed bit by bit, the slow textbook way.
inline uint32_t bitwiseCrc32(const uint8_t* p, size_t n) {
  uint32_t reg = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = p[i], r = 0;
    // Mirrors the byte, 0x01 becoming 0x80, because the register below shifts left while this CRC
    // takes the low bit first.
    for (int k = 0; k < 8; ++k) r |= ((b >> k) & 1) << (7 - k);
    reg ^= static_cast<uint32_t>(r) << 24;
    for (int k = 0; k < 8; ++k) reg = (reg & 0x80000000u) ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
  }
  uint32_t out = 0;
  for (int k = 0; k < 32; ++k) out |= ((reg >> k) & 1u) << (31 - k);
  return ~out;
}

// XORs with the low byte of a generator stepped once per byte, so the same call scrambles and
// restores, and `p` must be where scrambling began.
inline void unscramble(uint8_t* p, size_t n, uint32_t seed) {
  uint32_t state = seed;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    p[i] ^= static_cast<uint8_t>(state);
  }
}

struct Config {
  bool valid = false;
  // Independent of `valid`: a block with a wrong CRC is still parsed.
  bool crcOk = false;
  uint32_t length = 0, seed = 0, totalSize = 0, blockSize = 0;
  std::string caption, infoText, extractPath, command;
  int encrypted = -1, removeAfterRun = -1;
};

// Decodes a configuration block that starts at `p` with `available` bytes.
inline Config readConfig(const uint8_t* p, size_t available) {
  Config c;
  // Least block: length, seed and CRC take 12 bytes, the body 10 (total size, four terminators,
  // two flags).
  if (available < 22) return c;
  c.length = le32(p);
  c.seed = le32(p + 4);
  if (c.length < 10 || c.length + 12 > available) return c;
  c.blockSize = c.length + 12;
  // The CRC covers length, seed and the body while still scrambled, so it reads `p`, not the
  // unscrambled copy.
  c.crcOk = bitwiseCrc32(p, 8 + c.length) == le32(p + 8 + c.length);
  std::vector<uint8_t> body(p + 8, p + 8 + c.length);
  unscramble(body.data(), body.size(), c.seed);
  c.totalSize = le32(body.data());
  size_t at = 4;
  std::string* fields[] = {&c.caption, &c.infoText, &c.extractPath, &c.command};
  for (std::string* field : fields) {
    size_t end = at;
    while (end < body.size() && body[end] != 0) ++end;
    if (end >= body.size()) return c;
    field->assign(reinterpret_cast<const char*>(&body[at]), end - at);
    at = end + 1;
  }
  // Exactly the two flag bytes must remain; otherwise `valid` stays false, though the texts
  // already read are kept.
  if (at + 2 != body.size()) return c;
  c.encrypted = body[at];
  c.removeAfterRun = body[at + 1];
  c.valid = true;
  return c;
}

struct Package {
  bool valid = false;
  std::vector<uint8_t> image;
  uint32_t storedImageCrc = 0;
  Config config;
  std::vector<uint8_t> cabinet;
};

inline Package readPackage(const std::vector<uint8_t>& file) {
  Package pkg;
  if (file.size() < 43012 + 22) return pkg;
  pkg.image.assign(file.begin(), file.begin() + 43008);
  // Only stored here, not compared with the image; the caller can check it with bitwiseCrc32.
  pkg.storedImageCrc = le32(&file[43008]);
  pkg.config = readConfig(&file[43012], file.size() - 43012);
  if (!pkg.config.valid) return pkg;
  pkg.cabinet.assign(file.begin() + 43012 + pkg.config.blockSize, file.end());
  pkg.valid = true;
  return pkg;
}

}  // namespace probe
