#include "package/version_info.h"

#include "common/little_endian.h"

namespace {

// Every block is: length, value length, type (1: text, 0: binary), a
// NUL-terminated UTF-16 key, padding to 32 bits, the value, padding, then
// its child blocks; the length covers all of it.
class BlockWriter {
 public:
  explicit BlockWriter(std::vector<uint8_t>* out) : out_(out) {}

  // Opens a block; close it with end() after its value and children.
  size_t begin(const char16_t* key, uint16_t valueLength, uint16_t type) {
    align();
    size_t at = out_->size();
    word(0);
    word(valueLength);
    word(type);
    for (const char16_t* p = key; *p; ++p) word(*p);
    word(0);
    align();
    return at;
  }
  void end(size_t at) { putLe16(out_->data() + at, static_cast<uint16_t>(out_->size() - at)); }
  void word(uint16_t value) {
    out_->push_back(static_cast<uint8_t>(value));
    out_->push_back(static_cast<uint8_t>(value >> 8));
  }
  void dword(uint32_t value) {
    word(static_cast<uint16_t>(value));
    word(static_cast<uint16_t>(value >> 16));
  }
  void align() {
    while (out_->size() % 4) out_->push_back(0);
  }

 private:
  std::vector<uint8_t>* out_;
};

uint32_t high(const uint16_t* v) { return static_cast<uint32_t>(v[0]) << 16 | v[1]; }
uint32_t low(const uint16_t* v) { return static_cast<uint32_t>(v[2]) << 16 | v[3]; }

struct Block {
  uint32_t at, length, valueLength, type, valueAt, childrenAt;
  std::u16string key;
};

// Reads the block at `at` that must end by `limit`.
bool readBlock(const std::vector<uint8_t>& data, uint32_t at, uint32_t limit, Block* block) {
  if (at > limit || limit - at < 6) return false;
  block->at = at;
  block->length = getLe16(data.data() + at);
  block->valueLength = getLe16(data.data() + at + 2);
  block->type = getLe16(data.data() + at + 4);
  if (block->length < 6 || block->length > limit - at) return false;
  uint32_t end = at + block->length;
  uint32_t p = at + 6;
  block->key.clear();
  for (;;) {
    if (end - p < 2) return false;
    char16_t c = static_cast<char16_t>(getLe16(data.data() + p));
    p += 2;
    if (!c) break;
    block->key += c;
  }
  p = (p + 3) & ~3u;
  block->valueAt = p;
  uint32_t valueBytes = block->type == 1 ? 2 * block->valueLength : block->valueLength;
  if (p > end || end - p < valueBytes) {
    // Some writers count a text value's bytes rather than its characters.
    if (block->type != 1 || p > end || end - p < block->valueLength) return false;
    valueBytes = block->valueLength;
  }
  block->childrenAt = (p + valueBytes + 3) & ~3u;
  return true;
}

std::u16string textAt(const std::vector<uint8_t>& data, uint32_t at, uint32_t end) {
  std::u16string text;
  for (; end - at >= 2; at += 2) {
    char16_t c = static_cast<char16_t>(getLe16(data.data() + at));
    if (!c) break;
    text += c;
  }
  return text;
}

}  // namespace

std::string dottedVersion(const uint16_t v[4]) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

std::vector<uint8_t> writeVersionInfo(const VersionInfo& info) {
  std::vector<uint8_t> out;
  BlockWriter w(&out);
  size_t root = w.begin(u"VS_VERSION_INFO", 52, 0);
  w.dword(0xFEEF04BD);  // VS_FIXEDFILEINFO: signature, structure version 1.0
  w.dword(0x00010000);
  w.dword(high(info.fileVersion));
  w.dword(low(info.fileVersion));
  w.dword(high(info.productVersion));
  w.dword(low(info.productVersion));
  w.dword(0x3F);  // flags mask; no flags
  w.dword(0);
  w.dword(0x00040004);  // VOS_NT_WINDOWS32
  w.dword(1);           // VFT_APP
  w.dword(0);
  w.dword(0);  // no file date
  w.dword(0);
  size_t fileInfo = w.begin(u"StringFileInfo", 0, 1);
  size_t table = w.begin(u"040904B0", 0, 1);
  for (const auto& entry : info.strings) {
    size_t s = w.begin(entry.first.c_str(), static_cast<uint16_t>(entry.second.size() + 1), 1);
    for (char16_t c : entry.second) w.word(c);
    w.word(0);
    w.end(s);
  }
  w.end(table);
  w.end(fileInfo);
  size_t varInfo = w.begin(u"VarFileInfo", 0, 1);
  size_t translation = w.begin(u"Translation", 4, 0);
  w.word(0x0409);
  w.word(1200);
  w.end(translation);
  w.end(varInfo);
  w.end(root);
  return out;
}

bool readVersionInfo(const std::vector<uint8_t>& data, VersionInfo* info) {
  *info = VersionInfo{};
  Block root;
  uint32_t size = static_cast<uint32_t>(data.size());
  if (!readBlock(data, 0, size, &root) || root.key != u"VS_VERSION_INFO" || root.valueLength < 52) return false;
  const uint8_t* fixed = data.data() + root.valueAt;
  if (getLe32(fixed) != 0xFEEF04BD) return false;
  const uint32_t words[4] = {getLe32(fixed + 8), getLe32(fixed + 12), getLe32(fixed + 16), getLe32(fixed + 20)};
  for (int i = 0; i < 2; ++i) {
    info->fileVersion[2 * i] = static_cast<uint16_t>(words[i] >> 16);
    info->fileVersion[2 * i + 1] = static_cast<uint16_t>(words[i]);
    info->productVersion[2 * i] = static_cast<uint16_t>(words[2 + i] >> 16);
    info->productVersion[2 * i + 1] = static_cast<uint16_t>(words[2 + i]);
  }
  uint32_t rootEnd = root.at + root.length;
  for (uint32_t at = root.childrenAt; at + 6 <= rootEnd;) {
    Block child;
    if (!readBlock(data, at, rootEnd, &child)) return false;
    uint32_t childEnd = child.at + child.length;
    if (child.key == u"StringFileInfo") {
      for (uint32_t t = child.childrenAt; t + 6 <= childEnd;) {
        Block table;
        if (!readBlock(data, t, childEnd, &table)) return false;
        uint32_t tableEnd = table.at + table.length;
        for (uint32_t s = table.childrenAt; s + 6 <= tableEnd;) {
          Block entry;
          if (!readBlock(data, s, tableEnd, &entry)) return false;
          info->strings.push_back({entry.key, textAt(data, entry.valueAt, entry.at + entry.length)});
          s = (entry.at + entry.length + 3) & ~3u;
        }
        t = (tableEnd + 3) & ~3u;
      }
    }
    at = (childEnd + 3) & ~3u;
  }
  return true;
}
