// libFuzzer round trip: our MSZIP compressor encodes the input (optionally
// repeated, so that blocks refer back into the block before them) in 32 KB
// blocks, our inflater decodes each block, and the result must equal the
// input. The first byte is the repeat count.
#include <cstdlib>
#include <vector>

#include "mszip/mszip_compressor.h"
#include "unpack/inflate.h"

namespace {

void* allocate(uint32_t size) { return calloc(1, size); }
void release(void* block) { free(block); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned repeats = 1 + data[0] % 64;
  std::vector<uint8_t> input;
  for (unsigned r = 0; r < repeats; ++r) input.insert(input.end(), data + 1, data + size);

  static MszipCompressor* c;
  static uint32_t outputSize;
  if (!c) {
    uint32_t blockSize = 32768;
    if (mszipCreate(&blockSize, allocate, release, &outputSize, &c) != resultOk) return 0;  // no encoder
  }
  if (mszipReset(c) != resultOk) abort();
  static std::vector<uint8_t> memory(inflaterMemorySize());
  Inflater* f = inflaterCreate(memory.data(), static_cast<uint32_t>(memory.size()));
  std::vector<uint8_t> compressed(outputSize);
  for (size_t at = 0; at < input.size(); at += 32768) {
    uint32_t n = static_cast<uint32_t>(input.size() - at < 32768 ? input.size() - at : 32768);
    uint32_t length = 0;
    if (mszipCompressBlock(c, input.data() + at, n, compressed.data(), outputSize, &length) != resultOk) abort();
    std::vector<uint8_t> block(compressed.begin(), compressed.begin() + length);
    std::vector<uint8_t> out(n);
    if (inflaterDecodeMszip(f, block.data(), length, out.data(), n) != decodeOk) abort();
    for (uint32_t i = 0; i < n; ++i)
      if (out[i] != input[at + i]) abort();
  }
  return 0;
}
