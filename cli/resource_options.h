// The package's own resources on `tolvex-cli build`: --icon, --file-version,
// --product-version, --version-string and --execution-level, and the
// extractor image they give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/package_resources.h"

struct ResourceOptions {
  std::string iconPath;
  const char* fileVersion = nullptr;
  const char* productVersion = nullptr;
  // --version-string NAME=VALUE as given, in order.
  std::vector<std::string> strings;
  PackageResources resources;  // filled by finishResourceOptions
};

// Takes one of the options at argv[*i] (advancing *i past it): 1 when it
// was one, 0 when it is none of them, 2 for a bad value, *message then
// saying why (the build reports it as a usage error).
int takeResourceOption(int argc, char** argv, int* i, ResourceOptions* options, std::string* message);

// Once all options are read: reads and checks the icon, and settles the
// version information (the product version defaults to the file version;
// FileVersion and ProductVersion strings are added unless given). Returns
// -1 to go on, 2 for bad values (*message says why, as for
// takeResourceOption), or 1 for an icon that cannot be read or is no icon
// (the message is printed).
int finishResourceOptions(ResourceOptions* options, std::string* message);

// The extractor image of the package: empty when the package has no
// resources of its own (it is then written from `extractorResource` as
// ever). False after an error (printed).
bool packageImageFor(const ResourceOptions& options, const uint8_t* extractorResource, std::vector<uint8_t>* image);
