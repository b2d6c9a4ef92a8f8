// MSZIP over a list of files taken as one folder stream, the way the cabinet
// writer feeds it: 32 KB blocks running across file boundaries. Prints the
// input and compressed sizes (MSZIP blocks without data-block headers), the
// best time of a few runs and the memory the encoder takes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mszip/mszip_compressor.h"

namespace {

uint64_t takenBytes = 0;

void* benchAllocate(uint32_t size) {
  takenBytes += size;
  return std::calloc(1, size);
}

void benchRelease(void* block) { std::free(block); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mszip_bench [-r runs] file...\n");
    return 2;
  }
  int runs = 3;
  int first = 1;
  if (argc > 3 && std::strcmp(argv[1], "-r") == 0) {
    runs = std::atoi(argv[2]);
    first = 3;
  }
  std::vector<uint8_t> folder;
  for (int i = first; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "mszip_bench: cannot read %s\n", argv[i]);
      return 1;
    }
    folder.insert(folder.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  uint32_t blockSize = 32768, outputSize = 0;
  MszipCompressor* encoder = nullptr;
  if (mszipCreate(&blockSize, benchAllocate, benchRelease, &outputSize, &encoder) != resultOk) {
    std::fprintf(stderr, "mszip_bench: create failed\n");
    return 1;
  }
  std::vector<uint8_t> output(outputSize);
  double best = 1e30;
  uint64_t compressed = 0;
  uint64_t blocks = 0;
  for (int run = 0; run < runs; ++run) {
    mszipReset(encoder);
    compressed = 0;
    blocks = 0;
    auto start = std::chrono::steady_clock::now();
    for (size_t offset = 0; offset < folder.size(); offset += blockSize) {
      uint32_t length = static_cast<uint32_t>(std::min<size_t>(blockSize, folder.size() - offset));
      uint32_t written = 0;
      if (mszipCompressBlock(encoder, folder.data() + offset, length, output.data(), outputSize, &written) !=
          resultOk) {
        std::fprintf(stderr, "mszip_bench: block at %zu failed\n", offset);
        return 1;
      }
      compressed += written;
      ++blocks;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  mszipDestroy(encoder);
  std::printf("input %zu\ncompressed %llu\nblocks %llu\nseconds %.4f\nencoder_bytes %llu\n", folder.size(),
              static_cast<unsigned long long>(compressed), static_cast<unsigned long long>(blocks), best,
              static_cast<unsigned long long>(takenBytes));
  return 0;
}
