// tolvex-cli info's lines on the package's own resources: the image's
// length, the manifest's execution level, the icon and the version
// information.
#pragma once

#include "unpack/byte_source.h"
#include "unpack/package_reader.h"

void printPackageResources(const ByteSource& source, const PackageInfo& info);
