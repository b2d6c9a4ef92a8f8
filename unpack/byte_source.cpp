/*
 * Serves reads from a memory block, shortening those that run past its end.
 */
#include "unpack/byte_source.h"

#include "unpack/mem.h"

uint32_t memorySourceRead(void* context, uint32_t offset, void* buffer, uint32_t length) {
  const MemorySource* memory = static_cast<const MemorySource*>(context);
  if (offset >= memory->size) return 0;
  // The check above keeps this subtraction from wrapping.
  uint32_t available = memory->size - offset;
  if (length > available) length = available;
  copyBytes(buffer, memory->data + offset, length);
  return length;
}
