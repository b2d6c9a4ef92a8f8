// Fuzz target: the package reader and the cabinet it points to. The input
// is what follows the extractor image (its CRC, the configuration block,
// the cabinet); the target puts a fixed image in front, so that the fuzzer
// does not have to find a 43,008-byte prefix.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "unpack/cabinet_extract.h"
#include "unpack/package_reader.h"

namespace {
void* fuzzAlloc(uint32_t size) { return std::calloc(1, size ? size : 1); }
void fuzzFree(void* p) { std::free(p); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(43008, 0);
  file.insert(file.end(), data, data + size);
  MemorySource memory{file.data(), static_cast<uint32_t>(file.size())};
  ByteSource source = makeMemorySource(memory);
  PackageInfo info;
  PackageStatus status = readPackage(source, &info);
  if (status != packageOk && status != packageImageDamaged) return 0;
  if (std::strlen(info.caption) >= sizeof info.caption || std::strlen(info.command) >= sizeof info.command) std::abort();
  Cabinet cabinet;
  if (openCabinet(&cabinet, source, info.cabinetOffset, nullptr, fuzzAlloc, fuzzFree) == cabOk) {
    CabinetSink check{};
    extractCabinet(&cabinet, check);
  }
  closeCabinet(&cabinet);
  return 0;
}
