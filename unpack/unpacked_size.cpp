/*
 * Totals sizes from the cabinet's file records alone, unpacking nothing.
 */
#include "unpack/unpacked_size.h"

uint64_t unpackedSize(const Cabinet& cabinet) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < cabinet.header.fileCount; ++i) {
    const CabinetFile& file = cabinet.files[i];
    // A file that only continues into the next cabinet begins here, so it counts.
    if (file.folderIndex == folderContinuedFromPrevious || file.folderIndex == folderContinuedBoth) continue;
    total += file.size;
  }
  return total;
}
