// Fuzz target: what tolvex-cli info reads of a package's own resources.
// The input is a resource section; the target puts it in a fixed PE image
// (one section at RVA 0x1000), so that the fuzzer works on the tree, the
// version information, the icon group and the manifest.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/little_endian.h"
#include "package/package_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const uint32_t headers = 0x200, pe = 0x40, table = pe + 24 + 224;
  std::vector<uint8_t> image(headers, 0);
  image[0] = 'M';
  image[1] = 'Z';
  putLe32(image.data() + 60, pe);
  putLe32(image.data() + pe, 0x00004550);
  putLe16(image.data() + pe + 6, 1);
  putLe16(image.data() + pe + 20, 224);
  uint8_t* optional = image.data() + pe + 24;
  putLe16(optional, 0x10B);
  putLe32(optional + 32, 0x1000);
  putLe32(optional + 36, 0x200);
  putLe32(optional + 92, 16);
  putLe32(optional + 96 + 8 * 2, 0x1000);
  putLe32(optional + 96 + 8 * 2 + 4, static_cast<uint32_t>(size));
  putLe32(image.data() + table + 8, static_cast<uint32_t>(size));
  putLe32(image.data() + table + 12, 0x1000);
  putLe32(image.data() + table + 16, static_cast<uint32_t>(size));
  putLe32(image.data() + table + 20, headers);
  image.insert(image.end(), data, data + size);
  ResourceSummary summary;
  if (summarizeResources(image.data(), static_cast<uint32_t>(image.size()), &summary) &&
      summary.level.size() > image.size())
    std::abort();
  return 0;
}
