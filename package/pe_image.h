// A PE image's headers as the package writer needs them: the section
// table, the data directory, and the rebuild of the image with a new
// resource section. Portable: byte layouts are read and written explicitly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PeSection {
  uint32_t headerAt;  // offset of its 40-byte entry in the section table
  uint32_t virtualSize, virtualAddress, rawSize, rawAt, characteristics;
};

struct PeImage {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  uint32_t optionalAt = 0;  // offset of the optional header (PE32)
  uint32_t directoryCount = 0;
  uint32_t sectionAlignment = 0, fileAlignment = 0;
  std::vector<PeSection> sections;
};

enum PeDirectory : int { peImportDirectory = 1, peResourceDirectory = 2, peSecurityDirectory = 4,
                         peRelocationDirectory = 5 };

// Parses the headers of a 32-bit PE image; false when `bytes` is none.
bool parsePeImage(const uint8_t* bytes, uint32_t size, PeImage* image);

// The RVA and size of directory `index` (0, 0 when the image has none).
void peDirectory(const PeImage& image, int index, uint32_t* rva, uint32_t* size);

// The bytes at `rva` within a section's raw data, with *available set to
// how many follow up to that data's end; null when `rva` lies in none.
const uint8_t* peBytesAt(const PeImage& image, uint32_t rva, uint32_t* available);

// The image with `tree` as its resource section, laid out for the address
// `sectionRva` that image's resource section has (the tree's data entries
// hold RVAs). The resource section must start its section, and only the
// base relocation section may follow it: that one moves up behind the new
// section (nothing refers to where relocations lie but the directory).
// Fixes the directory entries, SizeOfImage and SizeOfInitializedData;
// the image ends with its last section's raw data. False, with *why, when
// the image is not laid out so.
bool replaceResourceSection(const PeImage& image, const std::vector<uint8_t>& tree, std::vector<uint8_t>* out,
                            std::string* why);

// The RVA at which the image's resource section starts, or 0 when it has none.
uint32_t peResourceSectionRva(const PeImage& image);
