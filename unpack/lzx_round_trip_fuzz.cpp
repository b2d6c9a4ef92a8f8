// libFuzzer round trip: our LZX compressor encodes the input (optionally
// repeated, so that folders span many frames and the window slides), our
// decoder decodes every delivered frame, and the result must equal the
// input. The first byte picks the window, the second the repeat count.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lzx/lzx_compressor.h"
#include "unpack/lzx_decoder.h"

namespace {

struct Frame {
  std::vector<uint8_t> bytes;
  int size;
};

int deliver(void* context, const uint8_t* data, int compressedSize, int uncompressedSize) {
  static_cast<std::vector<Frame>*>(context)->push_back(
      Frame{std::vector<uint8_t>(data, data + compressedSize), uncompressedSize});
  return 0;
}

void* allocate(uint32_t size) { return calloc(1, size); }
void release(void* block) { free(block); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const unsigned bits = 15 + data[0] % 7;
  const unsigned repeats = 1 + data[1] % 64;
  std::vector<uint8_t> input;
  for (unsigned r = 0; r < repeats; ++r) input.insert(input.end(), data + 2, data + size);

  static LzxCompressor* compressors[7];
  static std::vector<Frame> frames;
  LzxCompressor*& c = compressors[bits - 15];
  if (!c) {
    uint32_t maxBlock = 32768, maxOutput = 0;
    if (lzxCreate(&maxBlock, LzxConfig{1u << bits, 65536}, allocate, release, &maxOutput, &c, deliver, &frames) !=
        resultOk)
      return 0;  // no encoder in this build
  }
  frames.clear();
  std::vector<uint8_t> scratch(32768 + 6144);
  int estimate = 0;
  for (size_t at = 0; at < input.size(); at += 32768) {
    uint32_t n = static_cast<uint32_t>(input.size() - at < 32768 ? input.size() - at : 32768);
    if (lzxCompressBlock(c, input.data() + at, n, scratch.data(), static_cast<uint32_t>(scratch.size()), &estimate) !=
        resultOk)
      abort();
  }
  if (lzxFlush(c) != resultOk || lzxReset(c) != resultOk) abort();

  static std::vector<uint8_t> memory(lzxDecoderMemorySize(21));
  LzxDecoder* d = lzxDecoderCreate(memory.data(), static_cast<uint32_t>(memory.size()), bits);
  std::vector<uint8_t> out;
  for (const Frame& f : frames) {
    std::vector<uint8_t> block(static_cast<size_t>(f.size));
    if (lzxDecodeBlock(d, f.bytes.data(), static_cast<uint32_t>(f.bytes.size()), block.data(),
                       static_cast<uint32_t>(f.size)) != decodeOk)
      abort();
    out.insert(out.end(), block.begin(), block.end());
  }
  if (out != input) abort();
  return 0;
}
