// The help file is a small file system: a header, internal files each with a
// 9-byte file header, and a directory tree naming them. Topic text lives in
// |TOPIC as a linked list of records; |CTXOMAP maps HELP_CONTEXT numbers and
// |CONTEXT context-string hashes to character offsets of the topics.
#include "tools/help_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Builds a help image in memory from a list of topics, along with the text of its contents file.
// Topics become a flat list of Link records, which are then given positions, checked against the
// room in one block, and counted to find each topic's character offset. Only then can the topic
// headers be filled in and the records written out. The offsets feed the lookup tables, each
// internal file is appended behind its own header, and the directory and file header come last
// because they need the final positions.
constexpr uint32_t none = 0xFFFFFFFFu;
constexpr size_t topicBlockSize = 4096;
// The block's own 12-byte header takes the difference, which leaves 4084 bytes for records.
constexpr size_t topicBlockData = topicBlockSize - 12;

using Bytes = std::vector<uint8_t>;

void u8(Bytes& b, uint8_t v) { b.push_back(v); }
void u16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void u32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The two vectors must be different objects, since inserting a vector's own range into itself is
// undefined.
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
void appendText(Bytes& b, const std::string& s, bool nul) {
  b.insert(b.end(), s.begin(), s.end());
  if (nul) b.push_back(0);
}
// Overwrites four bytes that must already exist; it is used for fields whose values are known only
// after layout.
void patch32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Compressed numbers: the low bit of the first byte selects the long form.
void compressedUShort(Bytes& b, uint32_t v) {
  // 127 becomes the single byte 254, while 128 becomes 257, stored as 01 01 with its low bit set.
  // The long form holds up to 32767; text longer than that is refused later by the block size
  // check.
  if (v < 128) {
    u8(b, static_cast<uint8_t>(2 * v));
  } else {
    u16(b, static_cast<uint16_t>(2 * v + 1));
  }
}
// Uses the two-byte form whatever the value, with 16384 added so that negative numbers fit. 11
// becomes 32790, stored as 16 80; the low bit stays clear, which tells a reader that two bytes
// follow and not four.
void compressedSLong(Bytes& b, int32_t v) { u16(b, static_cast<uint16_t>(2 * (v + 16384))); }

// One paragraph group in one font: LinkData1 and LinkData2 of a text record.
// Every command but the final 0xFF is preceded by one string; the font change
// comes first, so LinkData2 starts with an empty string.
void textRecord(uint16_t font, const std::vector<std::string>& paragraphs, Bytes& data1, Bytes& data2) {
  data2.clear();
  u8(data2, 0);
  for (const std::string& p : paragraphs) appendText(data2, p, true);
  // Built apart from data1 because its length has to be written in front of it. The last byte
  // opens the font change and the font number follows as its operand, so one paragraph gives 11
  // bytes and two give 12.
  Bytes tail = {0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x80};
  u16(tail, font);
  for (size_t i = 0; i < paragraphs.size(); ++i) u8(tail, 0x82);
  u8(tail, 0xFF);
  data1.clear();
  compressedSLong(data1, static_cast<int32_t>(tail.size()));
  compressedUShort(data1, static_cast<uint32_t>(data2.size()));
  append(data1, tail);
}

// A topic record before it is written out. pos stays 0 until the layout pass in buildHelpFile,
// which needs the final sizes of data1 and data2.
struct Link {
  uint8_t type;
  Bytes data1, data2;
  uint32_t pos = 0;
  // The 21 fixed bytes are five 32-bit fields and the type byte, and must match what the |TOPIC
  // loop writes.
  uint32_t size() const { return static_cast<uint32_t>(21 + data1.size() + data2.size()); }
};

// A B+ tree of one leaf page, records already sorted.
Bytes leafTree(const char* structure, uint16_t flags, uint16_t pageSize, const std::vector<Bytes>& records) {
  Bytes body;
  for (const Bytes& r : records) append(body, r);
  Bytes tree;
  u16(tree, 0x293B);
  u16(tree, flags);
  u16(tree, pageSize);
  char text[16] = {};
  // The rest of the 16-byte field stays zero, and the length is capped so that a long name cannot
  // run past it.
  std::memcpy(text, structure, std::min(std::strlen(structure), sizeof text));
  tree.insert(tree.end(), text, text + 16);
  u16(tree, 0);       // must be zero
  u16(tree, 0);       // page splits
  u16(tree, 0);       // root page
  u16(tree, 0xFFFF);  // must be -1
  u16(tree, 1);       // total pages
  u16(tree, 1);       // levels
  u32(tree, static_cast<uint32_t>(records.size()));
  // What is left of the page after its 8-byte header and the records. Five context records of 8
  // bytes in a 2048-byte page leave 2000. Callers must pass records that fit in pageSize - 8.
  uint16_t unused = static_cast<uint16_t>(pageSize - 8 - body.size());
  u16(tree, unused);
  u16(tree, static_cast<uint16_t>(records.size()));
  u16(tree, 0xFFFF);
  u16(tree, 0xFFFF);
  append(tree, body);
  // A page has a fixed size, so the unused part is written out as zeros.
  tree.resize(tree.size() + unused, 0);
  return tree;
}

Bytes systemFile(const std::string& title, uint32_t genDate) {
  Bytes s;
  u16(s, 0x036C);
  u16(s, 21);  // WinHelp 3.1 layout
  u16(s, 1);
  u32(s, genDate);
  u16(s, 0);  // no compression, 4 KB topic blocks
  u16(s, 1);
  // From here on each record is a type, a length and that many bytes. The title's length counts
  // its closing zero, or the next record would be looked for one byte early.
  u16(s, static_cast<uint16_t>(title.size() + 1));
  appendText(s, title, true);
  u16(s, 2);  // copyright, empty
  u16(s, 1);
  u8(s, 0);
  u16(s, 3);  // contents topic: the first
  u16(s, 4);
  u32(s, 0);
  return s;
}

Bytes fontFile() {
  Bytes f;
  u16(f, 1);   // face names
  u16(f, 2);   // descriptors
  u16(f, 8);   // face names offset (below 12: the old descriptor layout)
  // 8 header bytes and one 32-byte face name put the descriptors at 40. Their order gives the font
  // numbers passed to textRecord: 0 regular, 1 bold.
  u16(f, 40);  // descriptors offset
  char face[32] = "Arial";
  f.insert(f.end(), face, face + 32);
  const uint8_t regular[11] = {0x00, 20, 3, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};
  const uint8_t bold[11] = {0x01, 24, 3, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};
  f.insert(f.end(), regular, regular + 11);
  f.insert(f.end(), bold, bold + 11);
  return f;
}

}  // namespace

int32_t helpContextHash(const std::string& name) {
  uint32_t hash = 0;
  for (unsigned char c : name) {
    uint32_t value = 0;
    if (c >= '1' && c <= '9') value = c - '0';
    else if (c == '0') value = 10;
    else if (c == '.') value = 12;
    else if (c == '_') value = 13;
    else if (std::isalpha(c)) value = 17 + (std::toupper(c) - 'A');
    // Wraps modulo 2^32 by design. "ID" gives 25 * 43 + 20 = 1095. Letter case makes no
    // difference, and a character without a value still multiplies the hash.
    hash = hash * 43 + value;
  }
  return static_cast<int32_t>(hash);
}

std::string helpContextName(const std::string& id) {
  std::string name = "IDH_";
  for (char c : id) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// Leaves image untouched when it returns false, and error untouched when it succeeds.
bool buildHelpFile(const std::vector<HelpTopic>& topics, const std::string& title, uint32_t genDate,
                   Bytes& image, std::string& error) {
  // The link list: per topic a header, a bold heading, then its blocks with
  // consecutive paragraphs joined into one record.
  std::vector<Link> links;
  std::vector<size_t> headerIndex;
  for (const HelpTopic& topic : topics) {
    headerIndex.push_back(links.size());
    // The 28 zero bytes hold the place of seven fields patched later. They must have their full
    // size now, because positions are computed from it.
    Link header{2, Bytes(28, 0), {}};
    appendText(header.data2, topic.title, false);
    links.push_back(header);
    // Also guarantees that each topic has a record after its header, which the links[first + 1]
    // lookup further down relies on.
    Link heading{0x20, {}, {}};
    textRecord(1, {topic.title}, heading.data1, heading.data2);
    links.push_back(heading);
    std::vector<std::string> paragraphs;
    auto flushParagraphs = [&] {
      // Without this, two headings in a row would get an empty text record between them.
      if (paragraphs.empty()) return;
      Link text{0x20, {}, {}};
      textRecord(0, paragraphs, text.data1, text.data2);
      links.push_back(text);
      paragraphs.clear();
    };
    for (const HelpBlock& block : topic.blocks) {
      if (block.heading) {
        flushParagraphs();
        Link sub{0x20, {}, {}};
        textRecord(1, {block.text}, sub.data1, sub.data2);
        links.push_back(sub);
      } else {
        paragraphs.push_back(block.text);
      }
    }
    flushParagraphs();
  }

  // Positions count the block header, so the first record sits at 12.
  uint32_t pos = 12;
  for (Link& link : links) {
    link.pos = pos;
    pos += link.size();
  }
  if (pos - 12 > topicBlockData) {
    error = "the help text takes " + std::to_string(pos - 12) + " bytes of topic records; one topic block holds " +
            std::to_string(topicBlockData);
    return false;
  }

  // Character offsets: text records add their LinkData2 length.
  std::vector<uint32_t> topicOffset(topics.size());
  uint32_t characters = 0;
  size_t topicNumber = 0;
  for (size_t i = 0; i < links.size(); ++i) {
    // A header adds no characters. A heading "Files" adds 1 + 5 + 1 = 7, so a topic holding just
    // that heading would put the next one at offset 7.
    if (links[i].type == 2) topicOffset[topicNumber++] = characters;
    else characters += static_cast<uint32_t>(links[i].data2.size());
  }

  for (size_t t = 0; t < topics.size(); ++t) {
    size_t first = headerIndex[t];
    size_t end = t + 1 < topics.size() ? headerIndex[t + 1] : links.size();
    // Covers the topic's header record as well as its text.
    uint32_t blockSize = 0;
    for (size_t i = first; i < end; ++i) blockSize += links[i].size();
    Bytes& h = links[first].data1;
    patch32(h, 0, blockSize);
    patch32(h, 4, none);
    patch32(h, 8, none);
    patch32(h, 12, static_cast<uint32_t>(t));
    patch32(h, 16, none);
    patch32(h, 20, links[first + 1].pos);
    patch32(h, 24, t + 1 < topics.size() ? links[headerIndex[t + 1]].pos : none);
  }

  Bytes topic;
  u32(topic, none);
  u32(topic, 12);
  u32(topic, 0);
  for (size_t i = 0; i < links.size(); ++i) {
    const Link& link = links[i];
    u32(topic, link.size());
    u32(topic, static_cast<uint32_t>(link.data2.size()));
    u32(topic, i == 0 ? none : links[i - 1].pos);
    u32(topic, i + 1 < links.size() ? links[i + 1].pos : none);
    u32(topic, static_cast<uint32_t>(21 + link.data1.size()));
    u8(topic, link.type);
    append(topic, link.data1);
    append(topic, link.data2);
  }
  // The earlier size check ensures that this pads and does not cut.
  topic.resize(topicBlockSize, 0);

  std::vector<std::pair<int32_t, uint32_t>> hashes;
  for (size_t t = 0; t < topics.size(); ++t) hashes.push_back({helpContextHash(helpContextName(topics[t].id)), topicOffset[t]});
  // Sorted as signed numbers, so a hash with the top bit set, such as that of IDH_FILES, comes
  // first. The lookup depends on this order.
  std::sort(hashes.begin(), hashes.end());
  std::vector<Bytes> contextRecords;
  for (auto& h : hashes) {
    Bytes r;
    u32(r, static_cast<uint32_t>(h.first));
    u32(r, h.second);
    contextRecords.push_back(r);
  }

  std::vector<std::pair<int, uint32_t>> map;
  for (size_t t = 0; t < topics.size(); ++t) map.push_back({topics[t].context, topicOffset[t]});
  std::sort(map.begin(), map.end());
  Bytes ctxomap;
  u16(ctxomap, static_cast<uint16_t>(map.size()));
  for (auto& m : map) {
    u32(ctxomap, static_cast<uint32_t>(m.first));
    u32(ctxomap, m.second);
  }

  std::vector<Bytes> titleRecords;
  // No sort is needed: each topic adds at least its heading's characters, so the offsets already
  // rise.
  for (size_t t = 0; t < topics.size(); ++t) {
    Bytes r;
    u32(r, topicOffset[t]);
    appendText(r, topics[t].title, true);
    titleRecords.push_back(r);
  }

  struct Internal {
    const char* name;
    Bytes content;
    uint32_t offset;
  };
  std::vector<Internal> files = {
      {"|SYSTEM", systemFile(title, genDate), 0},
      {"|TOPIC", topic, 0},
      {"|FONT", fontFile(), 0},
      {"|CONTEXT", leafTree("L4", 0x0002, 0x0800, contextRecords), 0},
      {"|CTXOMAP", ctxomap, 0},
      {"|TTLBTREE", leafTree("Lz", 0x0002, 0x0800, titleRecords), 0},
  };

  image.assign(16, 0);
  auto appendInternal = [&image](const Bytes& content) {
    // The offset returned is that of the 9-byte file header, not of the content behind it; the
    // directory and the main header store it in this form.
    uint32_t at = static_cast<uint32_t>(image.size());
    u32(image, static_cast<uint32_t>(content.size() + 9));
    u32(image, static_cast<uint32_t>(content.size()));
    u8(image, 4);
    append(image, content);
    return at;
  };
  for (Internal& f : files) f.offset = appendInternal(f.content);

  // Done after the offsets are recorded; each one moves along with its name.
  std::sort(files.begin(), files.end(),
            [](const Internal& a, const Internal& b) { return std::strcmp(a.name, b.name) < 0; });
  std::vector<Bytes> directoryRecords;
  for (const Internal& f : files) {
    Bytes r;
    appendText(r, f.name, true);
    u32(r, f.offset);
    directoryRecords.push_back(r);
  }
  uint32_t directory = appendInternal(leafTree("z4", 0x0402, 0x0400, directoryRecords));

  patch32(image, 0, 0x00035F3F);
  patch32(image, 4, directory);
  patch32(image, 8, none);
  // Must follow the directory's append, so that the size covers the whole image.
  patch32(image, 12, static_cast<uint32_t>(image.size()));
  return true;
}

std::string buildContentsFile(const std::vector<HelpTopic>& topics, const std::string& helpFileName,
                              const std::string& title) {
  std::string text = ":Base " + helpFileName + "\r\n:Title " + title + "\r\n1 Using Tolvex\r\n";
  // Uses the same names that were hashed into |CONTEXT, so a contents entry leads to its topic.
  for (const HelpTopic& t : topics) text += "2 " + t.title + "=" + helpContextName(t.id) + "\r\n";
  return text;
}
