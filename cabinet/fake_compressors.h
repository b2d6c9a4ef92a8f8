// Switches for the test doubles of the compressors (fake_compressors.cpp).
#pragma once

#include <cstdint>

struct FakeCompressorFaults {
  bool createFails = false;
  uint64_t compressCalls = 0;
  uint64_t compressFailsAt = 0;  // the k-th compress call fails (0: none)
  bool flushFails = false;
  bool resetFails = false;
  bool destroyFails = false;
};

extern FakeCompressorFaults fakeCompressorFaults;
