// Cabinets with many folders, laid out byte by byte for the tests and the
// benchmark of hostile inputs: folders that share one data block, that
// overlap or run out of order, expansion bombs, and sound cabinets with tens
// of thousands of folders. Own layout code (with hand_cabinet.h's helpers
// and checksum), sharing nothing with the cabinet writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/hand_cabinet.h"
#include "unpack/deflate_test_writer.h"

namespace hostile {

// A folder record; dataOffset counts from the start of the data area,
// which follows the file records.
struct Folder {
  uint32_t dataOffset = 0;
  uint16_t blockCount = 0;
  uint16_t compression = 0;  // 0 stored, 1 MSZIP
};

struct File {
  uint32_t size = 0;
  uint32_t folderOffset = 0;
  uint16_t folder = 0;
  std::string name;
};

// Header, folder records, file records, then `data` as the data area.
inline std::vector<uint8_t> cabinet(const std::vector<Folder>& folders, const std::vector<File>& files,
                                    const std::vector<uint8_t>& data) {
  std::vector<uint8_t> c(36, 0);
  c[0] = 'M', c[1] = 'S', c[2] = 'C', c[3] = 'F';
  c[24] = 3, c[25] = 1;
  hand::put16(c, 26, static_cast<uint32_t>(folders.size()));
  hand::put16(c, 28, static_cast<uint32_t>(files.size()));
  size_t foldersAt = c.size();
  c.resize(c.size() + 8 * folders.size(), 0);
  hand::put32(c, 16, static_cast<uint32_t>(c.size()));
  for (const File& f : files) {
    hand::add32(c, f.size);
    hand::add32(c, f.folderOffset);
    hand::add16(c, f.folder);
    hand::add16(c, 0x5A21);
    hand::add16(c, 0x6000);
    hand::add16(c, 0x20);
    c.insert(c.end(), f.name.begin(), f.name.end());
    c.push_back(0);
  }
  uint32_t dataStart = static_cast<uint32_t>(c.size());
  for (size_t i = 0; i < folders.size(); ++i) {
    hand::put32(c, foldersAt + 8 * i, dataStart + folders[i].dataOffset);
    hand::put16(c, foldersAt + 8 * i + 4, folders[i].blockCount);
    hand::put16(c, foldersAt + 8 * i + 6, folders[i].compression);
  }
  c.insert(c.end(), data.begin(), data.end());
  hand::put32(c, 8, static_cast<uint32_t>(c.size()));
  return c;
}

// One data block with its checksum: `payload` as stored, decoding to
// `outLength` bytes.
inline std::vector<uint8_t> block(const std::vector<uint8_t>& payload, uint32_t outLength) {
  std::vector<uint8_t> b(8, 0);
  hand::put16(b, 4, static_cast<uint32_t>(payload.size()));
  hand::put16(b, 6, outLength);
  hand::put32(b, 0, hand::checksum(b.data() + 4, 4, hand::checksum(payload.data(), payload.size(), 0)));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

inline std::vector<uint8_t> storedBlock(const std::string& bytes) {
  return block(std::vector<uint8_t>(bytes.begin(), bytes.end()), static_cast<uint32_t>(bytes.size()));
}

// An MSZIP block of 32,768 zero bytes: "CK", a literal 0 and matches of
// distance 1 under the fixed codes (about 210 bytes).
inline std::vector<uint8_t> mszipZeroBlock() {
  deflatetest::DeflateWriter w;
  w.bits(1, 1);  // the final block
  w.bits(1, 2);  // fixed codes
  w.fixedSymbol(0);
  uint32_t left = 32767;
  while (left > 0) {
    uint32_t length = left >= 258 + 3 || left == 258 ? 258 : left > 258 ? left - 3 : left;
    w.fixedMatch(length, 1);
    left -= length;
  }
  w.fixedSymbol(256);
  std::vector<uint8_t> payload = {'C', 'K'};
  std::vector<uint8_t> bits = w.finish();
  payload.insert(payload.end(), bits.begin(), bits.end());
  return block(payload, 32768);
}

inline std::string numbered(const char* prefix, uint32_t i) { return prefix + std::to_string(i) + ".bin"; }

// `count` folders that all point at one stored block of `blockSize` bytes
// lying after `filler` bytes, one file of the whole block per folder. An
// encrypted cabinet read folder by folder restarts its cipher for each.
inline std::vector<uint8_t> sharedBlock(uint32_t count, uint32_t filler, uint32_t blockSize) {
  std::vector<uint8_t> data(filler, 0x5A);
  std::vector<uint8_t> b = storedBlock(std::string(blockSize, 'x'));
  data.insert(data.end(), b.begin(), b.end());
  std::vector<Folder> folders(count, Folder{filler, 1, 0});
  std::vector<File> files;
  for (uint32_t i = 0; i < count; ++i) files.push_back({blockSize, 0, static_cast<uint16_t>(i), numbered("f", i)});
  return cabinet(folders, files, data);
}

// `count` folders sharing `blocks` MSZIP blocks of zeros: a small cabinet
// that expands to count x blocks x 32 KB.
inline std::vector<uint8_t> expansionBomb(uint32_t count, uint32_t blocks) {
  std::vector<uint8_t> data;
  std::vector<uint8_t> zero = mszipZeroBlock();
  for (uint32_t i = 0; i < blocks; ++i) data.insert(data.end(), zero.begin(), zero.end());
  std::vector<Folder> folders(count, Folder{0, static_cast<uint16_t>(blocks), 1});
  std::vector<File> files;
  for (uint32_t i = 0; i < count; ++i) {
    files.push_back({blocks * 32768u, 0, static_cast<uint16_t>(i), numbered("z", i)});
  }
  return cabinet(folders, files, data);
}

// A sound cabinet of `count` folders, each with its own stored block of
// `blockSize` bytes holding one file.
inline std::vector<uint8_t> manyFolders(uint32_t count, uint32_t blockSize) {
  std::vector<uint8_t> data;
  std::vector<Folder> folders;
  std::vector<File> files;
  for (uint32_t i = 0; i < count; ++i) {
    folders.push_back({static_cast<uint32_t>(data.size()), 1, 0});
    std::string bytes(blockSize, static_cast<char>('a' + i % 26));
    std::vector<uint8_t> b = storedBlock(bytes);
    data.insert(data.end(), b.begin(), b.end());
    files.push_back({blockSize, 0, static_cast<uint16_t>(i), numbered("m", i)});
  }
  return cabinet(folders, files, data);
}

// `count` folders of one 64-byte stored block each, whose files each claim
// 4 GB - 1 bytes: what they claim together passes what any disk holds,
// though the cabinet is small (the claims fail only once decoded).
inline std::vector<uint8_t> hugeClaims(uint32_t count) {
  std::vector<uint8_t> data;
  std::vector<Folder> folders;
  std::vector<File> files;
  for (uint32_t i = 0; i < count; ++i) {
    folders.push_back({static_cast<uint32_t>(data.size()), 1, 0});
    std::vector<uint8_t> b = storedBlock(std::string(64, 'c'));
    data.insert(data.end(), b.begin(), b.end());
    files.push_back({0xFFFFFFFFu, 0, static_cast<uint16_t>(i), numbered("h", i)});
  }
  return cabinet(folders, files, data);
}

// One LZX folder (2 MB window) of `blocks` data blocks that each claim
// 32 KB from four bytes that do not decode (block type 0), and one file
// of all of it: the records add up, so only the decoder finds the damage,
// and only a check of the target's free space before decoding refuses it
// as too large for a small volume.
inline std::vector<uint8_t> undecodableClaims(uint32_t blocks) {
  std::vector<uint8_t> data;
  for (uint32_t i = 0; i < blocks; ++i) {
    std::vector<uint8_t> b = block(std::vector<uint8_t>(4, 0), 32768);
    data.insert(data.end(), b.begin(), b.end());
  }
  return cabinet({{0, static_cast<uint16_t>(blocks), static_cast<uint16_t>(3 | 21 << 8)}},
                 {{blocks * 32768u, 0, 0, "claimed.bin"}}, data);
}

// A sound cabinet of a stored folder and an MSZIP folder (32 KB of zeros),
// a file in each.
inline std::vector<uint8_t> storedAndMszip() {
  std::vector<uint8_t> data = storedBlock("stored first");
  uint32_t second = static_cast<uint32_t>(data.size());
  std::vector<uint8_t> zeros = mszipZeroBlock();
  data.insert(data.end(), zeros.begin(), zeros.end());
  return cabinet({{0, 1, 0}, {second, 1, 1}}, {{12, 0, 0, "first.txt"}, {32768, 0, 1, "zeros.bin"}}, data);
}

}  // namespace hostile
