// Fuzz target: the cabinet reader and the full decode on any bytes, with a
// sink that checks the bytes it gets stay inside each file's size.
#include <cstdint>
#include <cstdlib>

#include "unpack/cabinet_extract.h"

namespace {

void* fuzzAlloc(uint32_t size) { return std::calloc(1, size ? size : 1); }
void fuzzFree(void* p) { std::free(p); }

struct Tally {
  uint32_t expected;
  uint32_t got;
};

int onBegin(void* c, uint32_t, const CabinetFile& file) {
  *static_cast<Tally*>(c) = Tally{file.size, 0};
  return 0;
}
int onWrite(void* c, const uint8_t*, uint32_t length) {
  Tally* t = static_cast<Tally*>(c);
  t->got += length;
  if (t->got > t->expected) std::abort();
  return 0;
}
int onEnd(void* c, uint32_t, const CabinetFile&) {
  Tally* t = static_cast<Tally*>(c);
  if (t->got != t->expected) std::abort();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemorySource memory{data, static_cast<uint32_t>(size)};
  Cabinet cabinet;
  if (openCabinet(&cabinet, makeMemorySource(memory), 0, nullptr, fuzzAlloc, fuzzFree) == cabOk) {
    Tally tally{};
    CabinetSink sink{&tally, onBegin, onWrite, onEnd, nullptr};
    extractCabinet(&cabinet, sink);
  }
  closeCabinet(&cabinet);
  return 0;
}
