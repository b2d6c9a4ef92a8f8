// A PE image's resources as a flat list, and the resource section's tree
// written back from such a list. Portable: the tree's tables are read and
// written byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/pe_image.h"

// A type or a name: a string, or a number when the string is empty.
struct ResourceId {
  std::u16string name;
  uint16_t number = 0;
};

inline ResourceId resourceNumber(uint16_t number) { return ResourceId{std::u16string(), number}; }
inline bool sameResourceId(const ResourceId& a, const ResourceId& b) {
  return a.name == b.name && (!a.name.empty() || a.number == b.number);
}

struct Resource {
  ResourceId type, name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  std::vector<uint8_t> data;
};

enum ResourceType : uint16_t { resourceIcon = 3, resourceGroupIcon = 14, resourceVersion = 16,
                               resourceManifest = 24 };

// Reads every resource of `image` (type, name, language: the three levels
// of the tree). False when the tree is damaged or points outside the image.
bool readResources(const PeImage& image, std::vector<Resource>* resources);

// The resource section for `resources`, laid out for the RVA `sectionRva`:
// the directory tables (named entries first, in order, then numbered ones
// in ascending order), the data entries, the names, then the data.
std::vector<uint8_t> writeResourceTree(const std::vector<Resource>& resources, uint32_t sectionRva);
