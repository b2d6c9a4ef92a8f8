// Icon files taken apart for a package's resources: what is accepted and
// how the group directory lists the images, and what is refused.
#include "package/icon_file.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, static_cast<uint16_t>(v));
  put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// An icon file of a 32 px bitmap (a 40-byte header and 60 bytes) and a
// 256 px PNG image (its signature and 52 bytes).
std::vector<uint8_t> twoImageIcon() {
  std::vector<uint8_t> file(6 + 2 * 16, 0);
  put16(file, 2, 1);
  put16(file, 4, 2);
  std::vector<uint8_t> dib(100, 0x11), png(60, 0x22);
  put32(dib, 0, 40);
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::memcpy(png.data(), signature, 8);
  const struct {
    uint8_t size;
    uint16_t bits;
    const std::vector<uint8_t>& data;
  } images[] = {{32, 8, dib}, {0, 32, png}};
  for (int i = 0; i < 2; ++i) {
    size_t entry = 6 + 16 * i;
    file[entry] = file[entry + 1] = images[i].size;
    put16(file, entry + 4, 1);
    put16(file, entry + 6, images[i].bits);
    put32(file, entry + 8, static_cast<uint32_t>(images[i].data.size()));
    put32(file, entry + 12, static_cast<uint32_t>(file.size()));
    file.insert(file.end(), images[i].data.begin(), images[i].data.end());
  }
  return file;
}

TEST(IconFile, ImagesAndTheirGroupDirectory) {
  std::vector<IconImage> images;
  std::string why;
  ASSERT_TRUE(readIconFile(twoImageIcon(), &images, &why)) << why;
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].width, 32);
  EXPECT_EQ(images[0].data.size(), 100u);
  EXPECT_EQ(images[1].width, 0) << "256 px is stored as 0";
  EXPECT_EQ(images[1].bitCount, 32);
  EXPECT_EQ(images[1].data[1], 'P');

  // GRPICONDIR: reserved, type 1, count; 14-byte entries ending in the ids.
  std::vector<uint8_t> group = iconGroup(images, 7);
  const std::vector<uint8_t> expected = {0, 0, 1, 0, 2, 0,
                                         32, 32, 0, 0, 1, 0, 8, 0, 100, 0, 0, 0, 7, 0,
                                         0, 0, 0, 0, 1, 0, 32, 0, 60, 0, 0, 0, 8, 0};
  EXPECT_EQ(group, expected);
  EXPECT_EQ(iconGroupCount(group), 2u);
  group.pop_back();
  EXPECT_EQ(iconGroupCount(group), 0u) << "a group cut short";
}

TEST(IconFile, RefusesWhatIsNoIcon) {
  std::vector<uint8_t> sound = twoImageIcon();
  struct Case {
    const char* what;
    size_t at;  // a 16-bit or 32-bit field to change, or the size to cut to
    uint32_t value;
    int width;  // 2, 4, or 0 to cut the file
    const char* message;
  };
  const Case cases[] = {
      {"a cursor", 2, 2, 2, "not an icon file"},
      {"a bitmap file", 0, 0x4D42, 2, "not an icon file"},
      {"no images", 4, 0, 2, "holds no image"},
      {"more images than the directory holds", 4, 40, 2, "cut short"},
      {"an image beyond the end", 6 + 16 + 12, 5000, 4, "outside the file"},
      {"an image longer than the file", 6 + 8, 1000, 4, "outside the file"},
      {"an image that is no bitmap", 6 + 2 * 16, 41, 4, "neither a bitmap nor a PNG"},
      {"a file cut short", 4, 0, 0, "not an icon file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = sound;
    if (c.width == 2) put16(file, c.at, static_cast<uint16_t>(c.value));
    if (c.width == 4) put32(file, c.at, c.value);
    if (c.width == 0) file.resize(c.at);
    std::vector<IconImage> images;
    std::string why;
    EXPECT_FALSE(readIconFile(file, &images, &why));
    EXPECT_NE(why.find(c.message), std::string::npos) << why;
  }
}

}  // namespace
