// A package's own resources: its icon, its version information and the
// execution level its manifest asks for. The writer rebuilds the stub's
// resource section with them; tolvex-cli info reads them back. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/icon_file.h"
#include "package/version_info.h"

enum ExecutionLevel : int { levelAsInvoker, levelHighestAvailable, levelRequireAdministrator };

// "asInvoker", "highestAvailable", "requireAdministrator".
const char* executionLevelName(ExecutionLevel level);
bool parseExecutionLevel(const char* name, ExecutionLevel* level);

struct PackageResources {
  std::vector<IconImage> icon;  // empty: the stub's own icon (it has none)
  bool versionGiven = false;    // replaces the stub's own version information
  VersionInfo version;
  ExecutionLevel level = levelAsInvoker;

  // Does the package need a stub of its own? Without, it is written exactly
  // as ever, from the stub as it stands.
  bool any() const { return !icon.empty() || versionGiven || level != levelAsInvoker; }
};

// The extractor image for a package with `resources`, made from the stub's
// plain image (`stub`, the 43,008 bytes of resource "BIN" 110 unscrambled):
// its resource section rebuilt with the icon (in place of the stub's first
// icon group, if it has one), the version information and the manifest's
// execution level. An image that fits is padded to 43,008 bytes, the fixed
// layout; a longer one ends where its last section does (image_length.h).
// False, with *why, when the stub is not laid out as expected.
bool buildExtractorImage(const uint8_t* stub, uint32_t stubSize, const PackageResources& resources,
                         std::vector<uint8_t>* image, std::string* why);

// What a package's image says of itself, for tolvex-cli info.
struct ResourceSummary {
  std::string level;        // the manifest's execution level; empty when it names none
  uint32_t iconImages = 0;  // images of the first icon group; 0: no icon
  bool hasVersion = false;
  VersionInfo version;
};

// False when the image's headers or resources are damaged.
bool summarizeResources(const uint8_t* image, uint32_t size, ResourceSummary* summary);
