// Test helpers for the MSZIP compressor: a counting allocator with a switch
// to refuse one allocation and sample inputs (mszip_test_data.cpp), and a
// decoder for MSZIP blocks built on zlib's raw inflate, independent of the
// encoder (mszip_zlib_decoder.cpp, native tests only).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/compressor.h"

namespace mszip_test {

struct AllocationLog {
  uint32_t calls = 0;
  uint32_t live = 0;
  uint64_t bytes = 0;
  int refuseCall = -1;  // index of the call to refuse, -1 for none
};

AllocationLog& allocationLog();
void* countingAllocate(uint32_t size);
void countingRelease(void* block);

using Bytes = std::vector<uint8_t>;

Bytes randomBytes(size_t size, uint32_t seed);
Bytes textBytes(size_t size, uint32_t seed);   // English-like words and punctuation
Bytes codeBytes(size_t size);                  // machine code: this test program's own image
Bytes repeatedChunks(size_t size, uint32_t seed);  // random 64-byte chunks, each said three times

struct DecodedBlock {
  bool ok = false;
  std::string error;
  Bytes data;
  uint32_t deflateBlocks = 0;
};

// Decodes one MSZIP block ("CK" + a raw deflate stream that must end
// exactly at the block's last byte); `history` is the previous block when
// it may be referred to, else empty.
DecodedBlock decodeMszipBlock(const Bytes& block, const Bytes& history);

}  // namespace mszip_test
