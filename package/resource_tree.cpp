#include "package/resource_tree.h"

#include <algorithm>
#include <cstring>

#include "common/little_endian.h"

namespace {

// A tree of at most this many resources: a hostile one cannot make a
// reader list millions of entries through shared sub-tables.
constexpr size_t resourceLimit = 4096;

struct TreeReader {
  const PeImage& image;
  const uint8_t* root;
  uint32_t available;  // bytes from the root to the end of its section's data
  std::vector<Resource>* out;
  uint32_t tablesLeft = 65536;  // no tree has more tables than it has resources and types
  uint32_t dataLeft;            // resources share no bytes: together they fit the image

  bool nameAt(uint32_t field, ResourceId* id) const {
    if (!(field & 0x80000000u)) {
      *id = resourceNumber(static_cast<uint16_t>(field));
      return true;
    }
    uint32_t at = field & 0x7FFFFFFFu;
    if (at > available || available - at < 2) return false;
    uint32_t length = getLe16(root + at);
    if ((available - at - 2) / 2 < length) return false;
    id->name.clear();
    for (uint32_t i = 0; i < length; ++i) id->name += static_cast<char16_t>(getLe16(root + at + 2 + 2 * i));
    id->number = 0;
    return true;
  }

  // Reads the table at `at` on `level` (0 types, 1 names, 2 languages).
  bool table(uint32_t at, int level, Resource* path) {
    if (tablesLeft-- == 0) return false;
    if (at > available || available - at < 16) return false;
    uint32_t count = static_cast<uint32_t>(getLe16(root + at + 12)) + getLe16(root + at + 14);
    if ((available - at - 16) / 8 < count) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* entry = root + at + 16 + 8 * i;
      uint32_t name = getLe32(entry), target = getLe32(entry + 4);
      bool isTable = (target & 0x80000000u) != 0;
      if (isTable != (level < 2)) return false;
      if (level == 0 && !nameAt(name, &path->type)) return false;
      if (level == 1 && !nameAt(name, &path->name)) return false;
      if (level < 2) {
        if (!table(target & 0x7FFFFFFFu, level + 1, path)) return false;
        continue;
      }
      path->language = static_cast<uint16_t>(name);
      if (target > available || available - target < 16 || out->size() >= resourceLimit) return false;
      uint32_t dataRva = getLe32(root + target), dataSize = getLe32(root + target + 4);
      uint32_t there = 0;
      const uint8_t* data = peBytesAt(image, dataRva, &there);
      if (!data || there < dataSize || dataSize > dataLeft) return false;
      dataLeft -= dataSize;
      path->codePage = getLe32(root + target + 8);
      path->data.assign(data, data + dataSize);
      out->push_back(*path);
    }
    return true;
  }
};

bool idBefore(const ResourceId& a, const ResourceId& b) {
  if (a.name.empty() != b.name.empty()) return !a.name.empty();  // named entries first
  if (a.name.empty()) return a.number < b.number;
  // Names in the order of their upper-case forms, as the loader looks them up.
  auto upper = [](char16_t c) { return c >= 'a' && c <= 'z' ? static_cast<char16_t>(c - 32) : c; };
  return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                      [&](char16_t x, char16_t y) { return upper(x) < upper(y); });
}

struct Writer {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint32_t, const ResourceId*>> namedEntries;  // entry offset, its name

  uint32_t table(size_t entries, size_t named) {
    uint32_t at = static_cast<uint32_t>(bytes.size());
    bytes.resize(at + 16 + 8 * entries, 0);
    putLe16(bytes.data() + at + 12, static_cast<uint16_t>(named));
    putLe16(bytes.data() + at + 14, static_cast<uint16_t>(entries - named));
    return at;
  }

  void entry(uint32_t tableAt, size_t index, const ResourceId& id, uint32_t target) {
    uint32_t at = tableAt + 16 + 8 * static_cast<uint32_t>(index);
    if (id.name.empty()) {
      putLe32(bytes.data() + at, id.number);
    } else {
      namedEntries.push_back({at, &id});
    }
    putLe32(bytes.data() + at + 4, target);
  }
};

}  // namespace

bool readResources(const PeImage& image, std::vector<Resource>* resources) {
  resources->clear();
  uint32_t rva, size;
  peDirectory(image, peResourceDirectory, &rva, &size);
  if (rva == 0) return true;
  uint32_t available = 0;
  const uint8_t* root = peBytesAt(image, rva, &available);
  if (!root) return false;
  TreeReader reader{image, root, available, resources, 65536, image.size};
  Resource path;
  return reader.table(0, 0, &path);
}

std::vector<uint8_t> writeResourceTree(const std::vector<Resource>& resources, uint32_t sectionRva) {
  std::vector<const Resource*> sorted;
  for (const Resource& r : resources) sorted.push_back(&r);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Resource* a, const Resource* b) {
    if (!sameResourceId(a->type, b->type)) return idBefore(a->type, b->type);
    if (!sameResourceId(a->name, b->name)) return idBefore(a->name, b->name);
    return a->language < b->language;
  });
  // Runs of the same type, and within them of the same name.
  auto sameType = [](const Resource* a, const Resource* b) { return sameResourceId(a->type, b->type); };
  auto sameName = [&](const Resource* a, const Resource* b) {
    return sameType(a, b) && sameResourceId(a->name, b->name);
  };
  auto runs = [&](size_t from, size_t to, auto same) {
    std::vector<std::pair<size_t, size_t>> out;
    for (size_t i = from; i < to;) {
      size_t j = i + 1;
      while (j < to && same(sorted[i], sorted[j])) ++j;
      out.push_back({i, j});
      i = j;
    }
    return out;
  };
  auto namedCount = [&](const std::vector<std::pair<size_t, size_t>>& list, bool types) {
    size_t n = 0;
    for (const auto& run : list) n += !(types ? sorted[run.first]->type : sorted[run.first]->name).name.empty();
    return n;
  };

  Writer w;
  auto types = runs(0, sorted.size(), sameType);
  uint32_t root = w.table(types.size(), namedCount(types, true));
  std::vector<std::pair<uint32_t, size_t>> leaves;  // data entry's place in its table, resource index
  // Breadth first: the names' tables after the types', the languages' last.
  std::vector<std::pair<uint32_t, std::vector<std::pair<size_t, size_t>>>> nameLevel;
  for (size_t t = 0; t < types.size(); ++t) {
    auto names = runs(types[t].first, types[t].second, sameName);
    uint32_t at = w.table(names.size(), namedCount(names, false));
    w.entry(root, t, sorted[types[t].first]->type, 0x80000000u | at);
    nameLevel.push_back({at, names});
  }
  for (const auto& level : nameLevel) {
    for (size_t n = 0; n < level.second.size(); ++n) {
      const auto& run = level.second[n];
      uint32_t at = w.table(run.second - run.first, 0);
      w.entry(level.first, n, sorted[run.first]->name, 0x80000000u | at);
      for (size_t i = run.first; i < run.second; ++i)
        leaves.push_back({at + 16 + 8 * static_cast<uint32_t>(i - run.first), i});
    }
  }
  // Data entries, names, then the data itself (8-byte aligned).
  std::vector<uint32_t> dataEntries;
  for (const auto& leaf : leaves) {
    uint32_t at = static_cast<uint32_t>(w.bytes.size());
    w.bytes.resize(at + 16, 0);
    putLe32(w.bytes.data() + leaf.first, sorted[leaf.second]->language);
    putLe32(w.bytes.data() + leaf.first + 4, at);
    dataEntries.push_back(at);
  }
  for (const auto& named : w.namedEntries) {
    uint32_t at = static_cast<uint32_t>(w.bytes.size());
    const std::u16string& name = named.second->name;
    w.bytes.resize(at + 2 + 2 * name.size(), 0);
    putLe16(w.bytes.data() + at, static_cast<uint16_t>(name.size()));
    for (size_t i = 0; i < name.size(); ++i) putLe16(w.bytes.data() + at + 2 + 2 * i, name[i]);
    putLe32(w.bytes.data() + named.first, 0x80000000u | at);
  }
  for (size_t i = 0; i < leaves.size(); ++i) {
    const Resource& r = *sorted[leaves[i].second];
    uint32_t at = static_cast<uint32_t>((w.bytes.size() + 7) / 8 * 8);
    w.bytes.resize(at + r.data.size(), 0);
    if (!r.data.empty()) std::memcpy(w.bytes.data() + at, r.data.data(), r.data.size());
    putLe32(w.bytes.data() + dataEntries[i], sectionRva + at);
    putLe32(w.bytes.data() + dataEntries[i] + 4, static_cast<uint32_t>(r.data.size()));
    putLe32(w.bytes.data() + dataEntries[i] + 8, r.codePage);
  }
  w.bytes.resize((w.bytes.size() + 3) / 4 * 4, 0);
  return w.bytes;
}
