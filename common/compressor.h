// What the cabinet writer and its compressors share: the result codes of
// every compressor call and the caller's memory functions, through which all
// of their memory is taken and released.
#pragma once

#include <cstdint>

enum CompressorResult : int {
  resultOk = 0,
  resultCreateFailed = 1,
  resultBadArgument = 2,
  resultEncodeFailed = 4,
};

// A zero-filled block of `size` bytes, or nullptr.
using AllocFn = void* (*)(uint32_t size);
using FreeFn = void (*)(void* block);
