#include "package/package_resources.h"

#include <algorithm>
#include <cstring>

#include "common/little_endian.h"
#include "package/image_length.h"
#include "package/pe_image.h"
#include "package/package_config.h"
#include "package/resource_tree.h"

namespace {

const char* const levelNames[] = {"asInvoker", "highestAvailable", "requireAdministrator"};

// The manifest's requestedExecutionLevel: where its level's value starts
// and how long it is. False when it names none.
bool findLevel(const std::vector<uint8_t>& manifest, size_t* at, size_t* length) {
  const std::string text(manifest.begin(), manifest.end());
  size_t element = text.find("requestedExecutionLevel");
  size_t attribute = element == std::string::npos ? element : text.find("level=\"", element + 23);
  size_t close = attribute == std::string::npos ? attribute : text.find('"', attribute + 7);
  if (close == std::string::npos || text.find('>', element) < close) return false;
  *at = attribute + 7;
  *length = close - *at;
  return true;
}

bool isType(const Resource& r, uint16_t type) { return r.type.name.empty() && r.type.number == type; }

void setIcon(std::vector<Resource>& resources, const std::vector<IconImage>& icon, uint16_t language) {
  // The first group (the one Explorer shows) is replaced, with the images it lists.
  auto first = std::find_if(resources.begin(), resources.end(),
                            [](const Resource& r) { return isType(r, resourceGroupIcon); });
  ResourceId groupName = resourceNumber(1);
  if (first != resources.end()) {
    groupName = first->name;
    language = first->language;
    std::vector<uint8_t> group = first->data;
    uint32_t count = iconGroupCount(group);
    std::vector<uint16_t> members;
    for (uint32_t i = 0; i < count; ++i)
      members.push_back(static_cast<uint16_t>(getLe16(group.data() + 6 + 14 * i + 12)));
    resources.erase(std::remove_if(resources.begin(), resources.end(), [&](const Resource& r) {
                      bool member = isType(r, resourceIcon) && r.name.name.empty() &&
                                    std::find(members.begin(), members.end(), r.name.number) != members.end();
                      return member || (isType(r, resourceGroupIcon) && sameResourceId(r.name, groupName));
                    }),
                    resources.end());
  }
  uint16_t firstId = 1;
  for (const Resource& r : resources) {
    if (isType(r, resourceIcon) && r.name.name.empty() && r.name.number >= firstId) firstId = r.name.number + 1;
  }
  for (size_t i = 0; i < icon.size(); ++i) {
    resources.push_back(Resource{resourceNumber(resourceIcon), resourceNumber(static_cast<uint16_t>(firstId + i)),
                                 language, 0, icon[i].data});
  }
  resources.push_back(Resource{resourceNumber(resourceGroupIcon), groupName, language, 0, iconGroup(icon, firstId)});
}

}  // namespace

const char* executionLevelName(ExecutionLevel level) { return levelNames[level]; }

bool parseExecutionLevel(const char* name, ExecutionLevel* level) {
  for (int i = 0; i < 3; ++i) {
    if (std::strcmp(name, levelNames[i]) == 0) {
      *level = static_cast<ExecutionLevel>(i);
      return true;
    }
  }
  return false;
}

bool buildExtractorImage(const uint8_t* stub, uint32_t stubSize, const PackageResources& wanted,
                         std::vector<uint8_t>* image, std::string* why) {
  PeImage pe;
  std::vector<Resource> resources;
  if (!parsePeImage(stub, stubSize, &pe) || !readResources(pe, &resources)) {
    *why = "its PE headers or resources cannot be read";
    return false;
  }
  auto manifest = std::find_if(resources.begin(), resources.end(),
                               [](const Resource& r) { return isType(r, resourceManifest); });
  size_t at = 0, length = 0;
  if (manifest == resources.end() || !findLevel(manifest->data, &at, &length)) {
    *why = "it has no manifest with an execution level";
    return false;
  }
  const uint16_t language = manifest->language;
  const char* level = executionLevelName(wanted.level);
  manifest->data.erase(manifest->data.begin() + at, manifest->data.begin() + at + length);
  manifest->data.insert(manifest->data.begin() + at, level, level + std::strlen(level));

  if (wanted.versionGiven) {
    resources.erase(std::remove_if(resources.begin(), resources.end(),
                                   [](const Resource& r) { return isType(r, resourceVersion); }),
                    resources.end());
    resources.push_back(
        Resource{resourceNumber(resourceVersion), resourceNumber(1), language, 0, writeVersionInfo(wanted.version)});
  }
  if (!wanted.icon.empty()) setIcon(resources, wanted.icon, language);

  uint32_t sectionRva = peResourceSectionRva(pe);
  if (!sectionRva || !replaceResourceSection(pe, writeResourceTree(resources, sectionRva), image, why)) {
    if (!sectionRva) *why = "its resources do not start a section of their own";
    return false;
  }
  if (image->size() <= extractorImageSize) {
    image->resize(extractorImageSize, 0);
    return true;
  }
  // A longer image must be one that every reader finds the end of.
  uint32_t head = image->size() < 1024 ? static_cast<uint32_t>(image->size()) : 1024;
  if (image->size() > extractorImageLimit || extractorImageLength(image->data(), head) != image->size()) {
    *why = image->size() > extractorImageLimit ? "the icon and version make it larger than 8 MB"
                                               : "its section table does not lie in its first kilobyte";
    return false;
  }
  return true;
}

bool summarizeResources(const uint8_t* image, uint32_t size, ResourceSummary* summary) {
  *summary = ResourceSummary{};
  PeImage pe;
  std::vector<Resource> resources;
  if (!parsePeImage(image, size, &pe) || !readResources(pe, &resources)) return false;
  bool groupSeen = false;
  for (const Resource& r : resources) {
    size_t at = 0, length = 0;
    if (isType(r, resourceManifest) && summary->level.empty() && findLevel(r.data, &at, &length))
      summary->level.assign(r.data.begin() + at, r.data.begin() + at + length);
    if (isType(r, resourceGroupIcon) && !groupSeen) {
      groupSeen = true;
      summary->iconImages = iconGroupCount(r.data);
    }
    if (isType(r, resourceVersion) && !summary->hasVersion)
      summary->hasVersion = readVersionInfo(r.data, &summary->version);
  }
  return true;
}
