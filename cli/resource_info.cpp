#include "cli/resource_info.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/text_convert.h"
#include "package/package_config.h"
#include "package/package_resources.h"

namespace {

std::string utf8Of(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    appendUtf8(c, &out);
  }
  return out;
}

void printVersion(const char* label, const uint16_t v[4]) {
  std::printf("%s%u.%u.%u.%u\n", label, v[0], v[1], v[2], v[3]);
}

}  // namespace

void printPackageResources(const ByteSource& source, const PackageInfo& info) {
  std::printf("extractor image:  %u bytes%s\n", info.imageLength,
              info.imageLength == extractorImageSize ? "" : " (with resources of its own)");
  std::vector<uint8_t> image(info.imageLength);
  ResourceSummary summary;
  if (!readExactly(source, 0, image.data(), info.imageLength) ||
      !summarizeResources(image.data(), info.imageLength, &summary)) {
    std::printf("resources:        cannot be read\n");
    return;
  }
  std::printf("execution level:  %s\n", summary.level.empty() ? "(none named)" : summary.level.c_str());
  if (summary.iconImages) {
    std::printf("icon:             yes, %u image(s)\n", summary.iconImages);
  } else {
    std::printf("icon:             no\n");
  }
  if (!summary.hasVersion) {
    std::printf("version:          none\n");
    return;
  }
  printVersion("file version:     ", summary.version.fileVersion);
  printVersion("product version:  ", summary.version.productVersion);
  for (const auto& entry : summary.version.strings)
    std::printf("  %-16s%s\n", (utf8Of(entry.first) + ":").c_str(), utf8Of(entry.second).c_str());
}
