// An independent reader of cabinet files for the tests: its own byte
// parsing and checksum, sharing no code with the writer. It reads one
// cabinet into plain records and joins the stored folders of a set.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace cabprobe {

inline uint32_t u16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
inline uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The data-block checksum, computed byte by byte: whole 4-byte groups as
// little-endian words, the 1 to 3 bytes left over first byte highest.
inline uint32_t checksum(const uint8_t* p, size_t n, uint32_t seed) {
  uint32_t sum = seed;
  size_t whole = n - n % 4;
  for (size_t i = 0; i < whole; ++i) sum ^= static_cast<uint32_t>(p[i]) << (8 * (i % 4));
  size_t rest = n % 4;
  for (size_t i = 0; i < rest; ++i) sum ^= static_cast<uint32_t>(p[whole + i]) << (8 * (rest - 1 - i));
  return sum;
}

struct Folder {
  uint32_t firstBlock = 0;
  uint32_t blockCount = 0;
  uint32_t type = 0;
};

struct File {
  uint32_t size = 0, offset = 0;
  uint32_t folder = 0, date = 0, time = 0, attributes = 0;
  std::string name;
};

struct Block {
  uint32_t at = 0;  // offset of the block header in the file
  uint32_t compressed = 0, uncompressed = 0;
  bool checksumOk = false;
  std::vector<uint8_t> data;
};

struct Cabinet {
  bool ok = false;
  std::string problem;
  std::string signature;
  uint32_t size = 0, filesOffset = 0, minor = 0, major = 0, flags = 0, setId = 0, index = 0;
  uint32_t folderCount = 0, fileCount = 0;
  bool hasReserve = false;
  uint32_t headerReserve = 0, folderReserve = 0, dataReserve = 0;
  bool headerReserveZero = true;
  std::string previousCabinet, previousDisk, nextCabinet, nextDisk;
  std::vector<Folder> folders;
  std::vector<File> files;
  std::vector<std::vector<Block>> blocks;  // per folder
};

inline Cabinet parse(const std::vector<uint8_t>& b) {
  Cabinet c;
  auto fail = [&c](const std::string& why) {
    c.problem = why;
    return c;
  };
  if (b.size() < 36) return fail("shorter than a header");
  c.signature.assign(b.begin(), b.begin() + 4);
  c.size = u32(b, 8);
  c.filesOffset = u32(b, 16);
  c.minor = b[24];
  c.major = b[25];
  c.folderCount = u16(b, 26);
  c.fileCount = u16(b, 28);
  c.flags = u16(b, 30);
  c.setId = u16(b, 32);
  c.index = u16(b, 34);
  if (u32(b, 4) || u32(b, 12) || u32(b, 20)) return fail("reserved header field not zero");
  if (c.size != b.size()) return fail("size field differs from the file size");
  size_t at = 36;
  c.hasReserve = c.flags & 4;
  if (c.hasReserve) {
    if (b.size() < 40) return fail("truncated reserve sizes");
    c.headerReserve = u16(b, 36);
    c.folderReserve = b[38];
    c.dataReserve = b[39];
    at = 40;
    if (at + c.headerReserve > b.size()) return fail("truncated header reserve");
    for (size_t i = 0; i < c.headerReserve; ++i) c.headerReserveZero &= b[at + i] == 0;
    at += c.headerReserve;
  }
  auto readString = [&](std::string& out) {
    size_t start = at;
    while (at < b.size() && b[at]) ++at;
    if (at >= b.size()) return false;
    out.assign(b.begin() + start, b.begin() + at);
    ++at;
    return true;
  };
  if (c.flags & 1) {
    if (!readString(c.previousCabinet) || !readString(c.previousDisk)) return fail("bad previous names");
  }
  if (c.flags & 2) {
    if (!readString(c.nextCabinet) || !readString(c.nextDisk)) return fail("bad next names");
  }
  for (uint32_t i = 0; i < c.folderCount; ++i) {
    if (at + 8 + c.folderReserve > b.size()) return fail("truncated folder record");
    Folder f;
    f.firstBlock = u32(b, at);
    f.blockCount = u16(b, at + 4);
    f.type = u16(b, at + 6);
    c.folders.push_back(f);
    at += 8 + c.folderReserve;
  }
  if (at != c.filesOffset) return fail("file records do not start where the header says");
  for (uint32_t i = 0; i < c.fileCount; ++i) {
    if (at + 16 > b.size()) return fail("truncated file record");
    File f;
    f.size = u32(b, at);
    f.offset = u32(b, at + 4);
    f.folder = u16(b, at + 8);
    f.date = u16(b, at + 10);
    f.time = u16(b, at + 12);
    f.attributes = u16(b, at + 14);
    at += 16;
    if (!readString(f.name)) return fail("unterminated file name");
    c.files.push_back(f);
  }
  for (const Folder& f : c.folders) {
    std::vector<Block> list;
    size_t p = f.firstBlock;
    for (uint32_t k = 0; k < f.blockCount; ++k) {
      size_t h = 8 + c.dataReserve;
      if (p + h > b.size()) return fail("truncated data block header");
      Block blk;
      blk.at = static_cast<uint32_t>(p);
      blk.compressed = u16(b, p + 4);
      blk.uncompressed = u16(b, p + 6);
      if (p + h + blk.compressed > b.size()) return fail("truncated data block");
      blk.data.assign(b.begin() + p + h, b.begin() + p + h + blk.compressed);
      uint32_t dataSum = checksum(blk.data.data(), blk.data.size(), 0);
      blk.checksumOk = checksum(b.data() + p + 4, h - 4, dataSum) == u32(b, p);
      list.push_back(std::move(blk));
      p += h + list.back().compressed;
    }
    c.blocks.push_back(std::move(list));
  }
  c.ok = true;
  return c;
}

// A file of a set with the bytes of its stored folder.
struct Extracted {
  std::vector<uint8_t> bytes;
  uint32_t date = 0, time = 0, attributes = 0;
};

// Joins the stored folders of a set of cabinets (in order) and cuts the
// files out of them. Folders that continue into the next cabinet are
// those whose last block has uncompressed count 0 or whose files carry a
// continued-to-next index. Returns false (with `problem`) on any
// inconsistency.
inline bool extractStored(const std::vector<Cabinet>& set, std::map<std::string, Extracted>& out,
                          std::string& problem) {
  std::vector<uint8_t> stream;  // the folder that runs on from the previous cabinet
  bool carrying = false;
  for (size_t ci = 0; ci < set.size(); ++ci) {
    const Cabinet& c = set[ci];
    if (!c.ok) {
      problem = "cabinet " + std::to_string(ci) + ": " + c.problem;
      return false;
    }
    std::vector<std::vector<uint8_t>> streams(c.folders.size());
    for (size_t fi = 0; fi < c.folders.size(); ++fi) {
      if (fi == 0 && carrying) streams[0] = stream;
      for (const Block& blk : c.blocks[fi]) {
        if (!blk.checksumOk) {
          problem = "bad checksum at " + std::to_string(blk.at);
          return false;
        }
        if ((c.folders[fi].type & 0xF) != 0) {
          problem = "not a stored folder";
          return false;
        }
        streams[fi].insert(streams[fi].end(), blk.data.begin(), blk.data.end());
      }
    }
    bool continues = false;
    for (const File& f : c.files) {
      uint32_t folder = f.folder;
      if (folder == 0xFFFE || folder == 0xFFFF) {
        continues = true;
        continue;  // the whole file appears again in the next cabinet
      }
      if (folder == 0xFFFD) folder = 0;
      if (folder >= streams.size() || static_cast<uint64_t>(f.offset) + f.size > streams[folder].size()) {
        problem = "file " + f.name + " lies outside its folder";
        return false;
      }
      Extracted e;
      e.bytes.assign(streams[folder].begin() + f.offset, streams[folder].begin() + f.offset + f.size);
      e.date = f.date;
      e.time = f.time;
      e.attributes = f.attributes;
      out[f.name] = std::move(e);
    }
    carrying = continues && !streams.empty();
    if (carrying) stream = streams.back();
  }
  return true;
}

}  // namespace cabprobe
