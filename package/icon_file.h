// An icon file (.ico) taken apart into what a program's resources hold:
// one RT_ICON per image and the RT_GROUP_ICON directory that lists them.
// Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct IconImage {
  uint8_t width, height;  // 0 stands for 256
  uint8_t colorCount;
  uint16_t planes, bitCount;
  std::vector<uint8_t> data;  // a DIB (BITMAPINFOHEADER onwards) or a PNG file
};

// The images of an icon file; false, with *why, for a file that is not one
// (a cursor, a bitmap, a damaged directory, an image that is neither a DIB
// nor a PNG).
bool readIconFile(const std::vector<uint8_t>& file, std::vector<IconImage>* images, std::string* why);

// The RT_GROUP_ICON resource for `images`, whose RT_ICON resources are
// numbered from `firstId` on.
std::vector<uint8_t> iconGroup(const std::vector<IconImage>& images, uint16_t firstId);

// The number of images a RT_GROUP_ICON resource lists (0 when damaged).
uint32_t iconGroupCount(const std::vector<uint8_t>& group);
