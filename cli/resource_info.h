// tolvex-cli info's lines on the package's own resources: the image's
// length, the manifest's execution level, the icon and the version
// information.
#pragma once

#include "cli/json_text.h"
#include "unpack/byte_source.h"
#include "unpack/package_reader.h"

// As lines, or as members of the package's object when `json` is given.
void printPackageResources(const ByteSource& source, const PackageInfo& info, JsonText* json);
