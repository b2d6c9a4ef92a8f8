// Fuzz target: the cabinet reader and the full decode on any bytes, with a
// sink that checks the bytes it gets stay inside each file's size. Each
// input is read twice, as it is and encrypted under a stream cipher that
// the reader must rewind through its checkpoint: both reads must end alike
// and hand out the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "unpack/cabinet_extract.h"

namespace {

void* fuzzAlloc(uint32_t size) { return std::calloc(1, size ? size : 1); }
void fuzzFree(void* p) { std::free(p); }

struct Tally {
  uint32_t expected;
  uint32_t got;
  uint32_t digest;  // of every byte handed out, in order
};

int onBegin(void* c, uint32_t, const CabinetFile& file) {
  Tally* t = static_cast<Tally*>(c);
  t->expected = file.size;
  t->got = 0;
  return 0;
}
int onWrite(void* c, const uint8_t* data, uint32_t length) {
  Tally* t = static_cast<Tally*>(c);
  t->got += length;
  if (t->got > t->expected) std::abort();
  for (uint32_t i = 0; i < length; ++i) t->digest = t->digest * 31 + data[i];
  return 0;
}
int onEnd(void* c, uint32_t, const CabinetFile&) {
  Tally* t = static_cast<Tally*>(c);
  if (t->got != t->expected) std::abort();
  return 0;
}

// A key stream that depends on the position: restart, save and restore
// only need the position.
struct PositionCipher {
  uint32_t at;
};
uint8_t keyAt(uint32_t at) { return static_cast<uint8_t>((at * 2654435761u) >> 24); }
void cipherRestart(void* c) { static_cast<PositionCipher*>(c)->at = 0; }
void cipherApply(void* c, uint8_t* data, uint32_t length) {
  PositionCipher* k = static_cast<PositionCipher*>(c);
  for (uint32_t i = 0; i < length; ++i) data[i] ^= keyAt(k->at++);
}
void cipherSave(void* c, uint8_t* state) {
  for (int i = 0; i < 4; ++i) state[i] = static_cast<uint8_t>(static_cast<PositionCipher*>(c)->at >> (8 * i));
}
void cipherRestore(void* c, const uint8_t* state) {
  static_cast<PositionCipher*>(c)->at = state[0] | state[1] << 8 | state[2] << 16 | uint32_t{state[3]} << 24;
}

struct Outcome {
  CabinetStatus open, extract;
  Tally tally;
};

Outcome readOnce(const uint8_t* data, size_t size, const StreamCipher* cipher) {
  MemorySource memory{data, static_cast<uint32_t>(size)};
  Cabinet cabinet;
  Outcome o{openCabinet(&cabinet, makeMemorySource(memory), 0, cipher, fuzzAlloc, fuzzFree), cabOk, Tally{}};
  if (o.open == cabOk) {
    CabinetSink sink{&o.tally, onBegin, onWrite, onEnd, nullptr};
    o.extract = extractCabinet(&cabinet, sink);
  }
  closeCabinet(&cabinet);
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Outcome plain = readOnce(data, size, nullptr);
  std::vector<uint8_t> encrypted(data, data + size);
  PositionCipher state{0};
  cipherApply(&state, encrypted.data(), static_cast<uint32_t>(encrypted.size()));
  StreamCipher cipher{&state, cipherRestart, cipherApply, cipherSave, cipherRestore};
  Outcome decrypted = readOnce(encrypted.data(), encrypted.size(), &cipher);
  if (plain.open != decrypted.open || plain.extract != decrypted.extract ||
      plain.tally.digest != decrypted.tally.digest)
    std::abort();
  return 0;
}
