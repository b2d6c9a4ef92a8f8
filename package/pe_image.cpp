#include "package/pe_image.h"

#include <cstring>

#include "common/little_endian.h"

namespace {

constexpr uint32_t initializedData = 0x40;  // IMAGE_SCN_CNT_INITIALIZED_DATA

uint32_t alignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// The section that holds `rva` in its memory image, or -1.
int sectionOf(const PeImage& image, uint32_t rva) {
  for (size_t i = 0; i < image.sections.size(); ++i) {
    const PeSection& s = image.sections[i];
    uint32_t extent = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
    if (rva >= s.virtualAddress && rva - s.virtualAddress < extent) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

bool parsePeImage(const uint8_t* bytes, uint32_t size, PeImage* image) {
  *image = PeImage{};
  if (size < 64 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  uint32_t pe = getLe32(bytes + 60);
  if (pe > size || size - pe < 24 || std::memcmp(bytes + pe, "PE\0\0", 4) != 0) return false;
  uint32_t optionalSize = getLe16(bytes + pe + 20);
  uint32_t optional = pe + 24;
  if (optionalSize < 96 || size - optional < optionalSize || getLe16(bytes + optional) != 0x10B) return false;
  image->bytes = bytes;
  image->size = size;
  image->optionalAt = optional;
  image->sectionAlignment = getLe32(bytes + optional + 32);
  image->fileAlignment = getLe32(bytes + optional + 36);
  uint32_t directories = getLe32(bytes + optional + 92);
  image->directoryCount = directories < (optionalSize - 96) / 8 ? directories : (optionalSize - 96) / 8;
  if (image->fileAlignment == 0 || image->sectionAlignment == 0) return false;
  uint32_t count = getLe16(bytes + pe + 6);
  uint32_t table = optional + optionalSize;
  if (count > (size - table) / 40) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes + table + 40 * i;
    PeSection s{table + 40 * i, getLe32(entry + 8), getLe32(entry + 12), getLe32(entry + 16), getLe32(entry + 20),
                getLe32(entry + 36)};
    if (s.rawSize && (s.rawAt > size || s.rawSize > size - s.rawAt)) return false;
    image->sections.push_back(s);
  }
  return true;
}

void peDirectory(const PeImage& image, int index, uint32_t* rva, uint32_t* size) {
  *rva = *size = 0;
  if (static_cast<uint32_t>(index) >= image.directoryCount) return;
  const uint8_t* entry = image.bytes + image.optionalAt + 96 + 8 * index;
  *rva = getLe32(entry);
  *size = getLe32(entry + 4);
}

const uint8_t* peBytesAt(const PeImage& image, uint32_t rva, uint32_t* available) {
  int i = sectionOf(image, rva);
  if (i < 0) return nullptr;
  const PeSection& s = image.sections[i];
  uint32_t at = rva - s.virtualAddress;
  uint32_t end = s.virtualSize && s.virtualSize < s.rawSize ? s.virtualSize : s.rawSize;
  if (at >= end) return nullptr;
  *available = end - at;
  return image.bytes + s.rawAt + at;
}

uint32_t peResourceSectionRva(const PeImage& image) {
  uint32_t rva, size;
  peDirectory(image, peResourceDirectory, &rva, &size);
  int i = rva ? sectionOf(image, rva) : -1;
  return i >= 0 && image.sections[i].virtualAddress == rva ? rva : 0;
}

bool replaceResourceSection(const PeImage& image, const std::vector<uint8_t>& tree, std::vector<uint8_t>* out,
                            std::string* why) {
  uint32_t rva, size, relocationRva, relocationSize;
  peDirectory(image, peResourceDirectory, &rva, &size);
  peDirectory(image, peRelocationDirectory, &relocationRva, &relocationSize);
  int r = rva ? sectionOf(image, rva) : -1;
  if (r < 0 || image.sections[r].virtualAddress != rva) {
    *why = "its resources do not start a section of their own";
    return false;
  }
  size_t last = image.sections.size() - 1;
  bool relocationsLast = last == static_cast<size_t>(r) + 1 && relocationRva == image.sections[last].virtualAddress;
  if (static_cast<size_t>(r) != last && !relocationsLast) {
    *why = "sections other than the relocations follow its resources";
    return false;
  }
  std::vector<PeSection> sections = image.sections;
  PeSection& resources = sections[r];
  resources.virtualSize = static_cast<uint32_t>(tree.size());
  resources.rawSize = alignUp(resources.virtualSize, image.fileAlignment);
  uint32_t moved = 0;
  if (relocationsLast) {
    PeSection& relocations = sections[last];
    uint32_t newRva = alignUp(resources.virtualAddress + resources.virtualSize, image.sectionAlignment);
    moved = newRva - relocations.virtualAddress;
    relocations.virtualAddress = newRva;
    relocations.rawAt = resources.rawAt + resources.rawSize;
  }

  const PeSection& end = sections.back();
  out->assign(image.bytes, image.bytes + resources.rawAt);
  out->resize(end.rawAt + end.rawSize, 0);
  std::memcpy(out->data() + resources.rawAt, tree.data(), tree.size());
  if (relocationsLast) {
    const PeSection& old = image.sections[last];
    std::memcpy(out->data() + end.rawAt, image.bytes + old.rawAt, old.rawSize);
  }
  uint8_t* bytes = out->data();
  uint32_t initialized = 0;
  for (const PeSection& s : sections) {
    putLe32(bytes + s.headerAt + 8, s.virtualSize);
    putLe32(bytes + s.headerAt + 12, s.virtualAddress);
    putLe32(bytes + s.headerAt + 16, s.rawSize);
    putLe32(bytes + s.headerAt + 20, s.rawAt);
    if (s.characteristics & initializedData) initialized += s.rawSize;
  }
  uint8_t* optional = bytes + image.optionalAt;
  putLe32(optional + 8, initialized);
  putLe32(optional + 56, alignUp(end.virtualAddress + end.virtualSize, image.sectionAlignment));
  putLe32(optional + 96 + 8 * peResourceDirectory + 4, resources.virtualSize);
  if (relocationsLast) putLe32(optional + 96 + 8 * peRelocationDirectory, relocationRva + moved);
  return true;
}
