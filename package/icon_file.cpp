#include "package/icon_file.h"

#include <cstring>

#include "common/little_endian.h"

namespace {

constexpr uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

bool readIconFile(const std::vector<uint8_t>& file, std::vector<IconImage>* images, std::string* why) {
  images->clear();
  // ICONDIR: reserved 0, type 1 (2 is a cursor), the count, then 16-byte entries.
  size_t size = file.size();
  if (size < 6 || getLe16(file.data()) != 0 || getLe16(file.data() + 2) != 1) {
    *why = "it is not an icon file (.ico)";
    return false;
  }
  uint32_t count = getLe16(file.data() + 4);
  if (count == 0 || (size - 6) / 16 < count) {
    *why = count == 0 ? "the icon file holds no image" : "the icon file is cut short";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = file.data() + 6 + 16 * i;
    uint32_t length = getLe32(entry + 8), at = getLe32(entry + 12);
    if (length < 40 || at > size || length > size - at) {
      *why = "image " + std::to_string(i + 1) + " of the icon file lies outside the file";
      return false;
    }
    const uint8_t* data = file.data() + at;
    if (std::memcmp(data, pngSignature, 8) != 0 && getLe32(data) != 40) {
      *why = "image " + std::to_string(i + 1) + " of the icon file is neither a bitmap nor a PNG image";
      return false;
    }
    IconImage image{entry[0], entry[1], entry[2], getLe16(entry + 4), getLe16(entry + 6),
                    std::vector<uint8_t>(data, data + length)};
    images->push_back(image);
  }
  return true;
}

std::vector<uint8_t> iconGroup(const std::vector<IconImage>& images, uint16_t firstId) {
  // GRPICONDIR: as ICONDIR, with 14-byte entries that end in the RT_ICON's id.
  std::vector<uint8_t> group(6 + 14 * images.size(), 0);
  putLe16(group.data() + 2, 1);
  putLe16(group.data() + 4, static_cast<uint16_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    uint8_t* entry = group.data() + 6 + 14 * i;
    const IconImage& image = images[i];
    entry[0] = image.width;
    entry[1] = image.height;
    entry[2] = image.colorCount;
    putLe16(entry + 4, image.planes);
    putLe16(entry + 6, image.bitCount);
    putLe32(entry + 8, static_cast<uint32_t>(image.data.size()));
    putLe16(entry + 12, static_cast<uint16_t>(firstId + i));
  }
  return group;
}

uint32_t iconGroupCount(const std::vector<uint8_t>& group) {
  if (group.size() < 6 || getLe16(group.data() + 2) != 1) return 0;
  uint32_t count = getLe16(group.data() + 4);
  return (group.size() - 6) / 14 >= count ? count : 0;
}
