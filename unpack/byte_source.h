// Random-access input for the readers: the caller supplies the bytes (a
// file, a memory block) through one function with a context, so the same
// readers serve the extractor, the CLI and the tests.
#pragma once

#include <cstdint>

struct ByteSource {
  void* context;
  // Reads up to `length` bytes at `offset` into `buffer` and returns how many
  // it read; fewer than asked means the end of the input or a read failure.
  uint32_t (*readAt)(void* context, uint32_t offset, void* buffer, uint32_t length);
  // Size of the input in bytes (inputs beyond 4 GB are read as 4 GB - 1).
  uint32_t size;
};

// Reads exactly `length` bytes at `offset`; false when the input ends first.
inline bool readExactly(const ByteSource& source, uint32_t offset, void* buffer, uint32_t length) {
  if (offset > source.size || length > source.size - offset) return false;
  return source.readAt(source.context, offset, buffer, length) == length;
}

// A ByteSource over a block of memory (tests, the CLI, fuzz targets).
struct MemorySource {
  const uint8_t* data;
  uint32_t size;
};

uint32_t memorySourceRead(void* context, uint32_t offset, void* buffer, uint32_t length);

inline ByteSource makeMemorySource(MemorySource& memory) {
  return ByteSource{&memory, memorySourceRead, memory.size};
}
