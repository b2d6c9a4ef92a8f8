#include "cli/resource_info.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/printable_text.h"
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

void printJson(JsonText& json, const ResourceSummary* summary, uint32_t imageLength) {
  json.number("imageLength", imageLength);
  if (!summary) {
    json.boolean("resourcesReadable", false);
    return;
  }
  if (!summary->level.empty()) json.string("executionLevel", summary->level);
  json.number("iconImages", summary->iconImages);
  if (!summary->hasVersion) return;
  json.beginObject("version");
  json.string("file", dottedVersion(summary->version.fileVersion));
  json.string("product", dottedVersion(summary->version.productVersion));
  json.beginObject("strings");
  for (const auto& entry : summary->version.strings) json.string(utf8Of(entry.first).c_str(), utf8Of(entry.second));
  json.endObject();
  json.endObject();
}

}  // namespace

void printPackageResources(const ByteSource& source, const PackageInfo& info, JsonText* json) {
  std::vector<uint8_t> image(info.imageLength);
  ResourceSummary summary;
  bool readable = readExactly(source, 0, image.data(), info.imageLength) &&
                  summarizeResources(image.data(), info.imageLength, &summary);
  if (json) {
    printJson(*json, readable ? &summary : nullptr, info.imageLength);
    return;
  }
  std::printf("extractor image:  %u bytes%s\n", info.imageLength,
              info.imageLength == extractorImageSize ? "" : " (with resources of its own)");
  if (!readable) {
    std::printf("resources:        cannot be read\n");
    return;
  }
  // The texts come from the package: printed escaped where they hold
  // control characters, as its names are.
  std::printf("execution level:  %s\n", summary.level.empty() ? "(none named)" : printableText(summary.level).c_str());
  if (summary.iconImages) {
    std::printf("icon:             yes, %u image(s)\n", summary.iconImages);
  } else {
    std::printf("icon:             no\n");
  }
  if (!summary.hasVersion) {
    std::printf("version:          none\n");
    return;
  }
  std::printf("file version:     %s\n", dottedVersion(summary.version.fileVersion).c_str());
  std::printf("product version:  %s\n", dottedVersion(summary.version.productVersion).c_str());
  for (const auto& entry : summary.version.strings)
    std::printf("  %-15s %s\n", (printableText(utf8Of(entry.first)) + ":").c_str(),
                printableText(utf8Of(entry.second)).c_str());
}
