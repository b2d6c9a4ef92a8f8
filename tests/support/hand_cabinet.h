// Builds small cabinets byte by byte for tests, with its own layout code
// and checksum, sharing nothing with the cabinet writer: stored data only,
// so that a test can make exactly the cabinet it needs, damaged names and
// odd headers included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hand {

// Writes a cabinet front to back into one growing byte vector, with all numbers little-endian. The
// put functions overwrite bytes that must already exist, and the add functions grow the vector
// first and then put. cabinet() uses both: it appends header, folder record, file records and data
// blocks in that order, and goes back to fill in offsets, the block count and the total size once
// they are known.
inline void put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}
inline void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
inline void add16(std::vector<uint8_t>& v, uint32_t x) {
  v.resize(v.size() + 2);
  put16(v, v.size() - 2, x);
}
inline void add32(std::vector<uint8_t>& v, uint32_t x) {
  v.resize(v.size() + 4);
  put32(v, v.size() - 4, x);
}

// The data-block checksum written out longhand.
inline uint32_t checksum(const uint8_t* p, size_t n, uint32_t seed) {
  // Whole words are read little-endian, but the one to three bytes left over are packed with the
  // first one highest. With seed 0, the bytes 1 2 3 4 5 6 give 0x04030201 ^ 0x0506 = 0x04030707.
  // The seed lets one sum continue another.
  uint32_t sum = seed;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) sum ^= p[i] | p[i + 1] << 8 | p[i + 2] << 16 | static_cast<uint32_t>(p[i + 3]) << 24;
  uint32_t rest = 0;
  for (; i < n; ++i) rest = rest << 8 | p[i];
  return sum ^ rest;
}

struct File {
  std::string name;
  std::string data;
  // Years count from 1980 in the top seven bits, then four bits of month and five of day: 45 << 9
  // | 1 << 5 | 1 = 0x5A21.
  uint16_t date = 0x5A21;  // 2025-01-01
  uint16_t time = 0x6000;  // 12:00:00
  uint16_t attributes = 0x20;
};

// A reserve above zero brings in all three reserve size fields. A disk name is written only if its
// cabinet name is set. blockSize must be at least 1 and fit the 16-bit size fields.
struct Options {
  uint16_t headerReserve = 0;
  uint8_t folderReserve = 0;
  uint8_t dataReserve = 0;
  std::string previousCabinet, previousDisk, nextCabinet, nextDisk;
  uint32_t blockSize = 32768;  // uncompressed bytes per stored block
};

// One folder of stored blocks holding the files back to back.
inline std::vector<uint8_t> cabinet(const std::vector<File>& files, const Options& o = Options()) {
  std::string folderData;
  for (const File& f : files) folderData += f.data;
  bool reserve = o.headerReserve || o.folderReserve || o.dataReserve;
  // Bit 1 announces a previous cabinet, 2 a next one and 4 the reserve fields; a next cabinet with
  // a data reserve gives 6.
  uint16_t flags = (o.previousCabinet.empty() ? 0 : 1) | (o.nextCabinet.empty() ? 0 : 2) | (reserve ? 4 : 0);
  std::vector<uint8_t> c(36, 0);
  c[0] = 'M', c[1] = 'S', c[2] = 'C', c[3] = 'F';
  c[24] = 3, c[25] = 1;
  put16(c, 26, 1);
  put16(c, 28, static_cast<uint32_t>(files.size()));
  put16(c, 30, flags);
  if (reserve) {
    add16(c, o.headerReserve);
    c.push_back(o.folderReserve);
    c.push_back(o.dataReserve);
    c.resize(c.size() + o.headerReserve, 0);
  }
  auto addName = [&](const std::string& s) {
    c.insert(c.end(), s.begin(), s.end());
    c.push_back(0);
  };
  if (flags & 1) addName(o.previousCabinet), addName(o.previousDisk);
  if (flags & 2) addName(o.nextCabinet), addName(o.nextDisk);
  // The place is remembered because the data offset and block count in this record are known only
  // later. The bytes left zero include the compression type, which marks the data as stored.
  size_t folderAt = c.size();
  c.resize(c.size() + 8 + o.folderReserve, 0);
  put32(c, 16, static_cast<uint32_t>(c.size()));
  // Position of each file within the joined data: files of 2 and 3 bytes start at 0 and 2.
  uint32_t offset = 0;
  for (const File& f : files) {
    add32(c, static_cast<uint32_t>(f.data.size()));
    add32(c, offset);
    add16(c, 0);
    add16(c, f.date);
    add16(c, f.time);
    add16(c, f.attributes);
    addName(f.name);
    offset += static_cast<uint32_t>(f.data.size());
  }
  put32(c, folderAt, static_cast<uint32_t>(c.size()));
  uint32_t blocks = 0;
  // 70000 bytes make blocks of 32768, 32768 and 4464; without any data no block is written.
  for (size_t at = 0; at < folderData.size() || (at == 0 && blocks == 0 && !folderData.empty()); at += o.blockSize) {
    size_t n = folderData.size() - at < o.blockSize ? folderData.size() - at : o.blockSize;
    std::vector<uint8_t> header(8 + o.dataReserve, 0);
    put16(header, 4, static_cast<uint32_t>(n));
    put16(header, 6, static_cast<uint32_t>(n));
    const uint8_t* data = reinterpret_cast<const uint8_t*>(folderData.data() + at);
    // The data is summed first, and its result seeds the sum over the header after the checksum
    // field, so the sizes must already be in place.
    put32(header, 0, checksum(header.data() + 4, header.size() - 4, checksum(data, n, 0)));
    c.insert(c.end(), header.begin(), header.end());
    c.insert(c.end(), data, data + n);
    ++blocks;
  }
  put16(c, folderAt + 4, blocks);
  put32(c, 8, static_cast<uint32_t>(c.size()));
  return c;
}

}  // namespace hand
