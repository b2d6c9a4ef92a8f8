// Compresses every file of a folder (in name order) as one LZX folder, the
// way the cabinet writer feeds it: 32 KB chunks running across file ends.
// Prints input and output bytes (frames plus their 8-byte data-block
// headers), seconds (wall clock and CPU), MB/s and the memory taken through
// the callbacks. THREADS sets the match-finder threads (default: as a new
// compressor chooses; 0 searches on the calling thread only).
//   lzx_bench FOLDER [WINDOW_BITS] [ROUNDS] [THREADS]
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <ctime>

#include "lzx/lzx_compressor.h"
#include "lzx/lzx_encoder.h"
#include "lzx/lzx_finder_pool.h"

namespace {

uint64_t live = 0, peak = 0;

void* allocate(uint32_t size) {
  auto* p = static_cast<uint64_t*>(std::calloc(1, size + 8u));
  if (!p) return nullptr;
  *p = size;
  live += size;
  peak = std::max(peak, live);
  return p + 1;
}

void release(void* block) {
  auto* p = static_cast<uint64_t*>(block) - 1;
  live -= *p;
  std::free(p);
}

uint64_t compressedBytes = 0;

int deliver(void*, const uint8_t*, int compressedSize, int) {
  compressedBytes += static_cast<uint64_t>(compressedSize) + 8;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lzx_bench FOLDER [WINDOW_BITS] [ROUNDS] [THREADS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const uint32_t bits = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 21;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 1;
  const int threads = argc > 4 ? std::atoi(argv[4]) : -1;
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* ent = readdir(d)) {
      const std::string n = ent->d_name;
      if (n != "." && n != ".." && n != "MANIFEST") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::vector<uint8_t> data;
  for (const std::string& n : names) {
    FILE* f = std::fopen((dir + "/" + n).c_str(), "rb");
    if (!f) continue;
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + got);
    std::fclose(f);
  }

  double best = 1e30, bestCpu = 0;
  unsigned used = 0;
  for (int r = 0; r < rounds; ++r) {
    const uint32_t maxBlock = 32768;
    uint32_t maxOut = 0;
    LzxCompressor* h = nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    if (lzxCreateThreaded(&maxBlock, {1u << bits, 65536}, threads >= 0 ? threads : lzxDefaultThreads, allocate,
                          release, &maxOut, &h, deliver, nullptr) != resultOk) {
      std::fprintf(stderr, "lzxCreateThreaded failed\n");
      return 1;
    }
    used = lzx::finderThreads(*h->encoder);
    std::vector<uint8_t> out(maxOut);
    compressedBytes = 0;
    int estimate;
    for (size_t at = 0; at < data.size(); at += 32768) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(32768, data.size() - at));
      if (lzxCompressBlock(h, data.data() + at, n, out.data(), maxOut, &estimate) != resultOk) return 1;
    }
    if (lzxFlush(h) != resultOk) return 1;
    lzxDestroy(h);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) {
      best = s;
      bestCpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    }
  }
  std::printf("files %zu in %zu out %llu seconds %.2f MB/s %.2f memory %.1f MB cpu %.2f threads %u\n",
              names.size(), data.size(), static_cast<unsigned long long>(compressedBytes), best,
              data.size() / 1e6 / best, peak / 1048576.0, bestCpu, used);
  return 0;
}
