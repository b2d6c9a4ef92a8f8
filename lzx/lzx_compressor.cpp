// The compressor's handle and its five operations: all memory is taken at
// create through the caller's functions, chunks are taken in and parsed, and
// compressed frames leave only through the delivery callback.
#include "lzx/lzx_compressor.h"

#include <cstdint>
#include <cstring>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "lzx/lzx_encoder.h"
#include "lzx/lzx_finder_pool.h"

using namespace lzx;

static_assert(lzxMaxThreads == static_cast<int>(kMaxFinderThreads), "one limit for the finder threads");

namespace {
constexpr uint32_t kMaxSlide = uint32_t{1} << 29;
constexpr uint32_t kMaxRing = uint32_t{1} << 29;  // link entries, 4 bytes each
// The largest window and slide keep every block size (4 bytes per link) in 32 bits.
static_assert((uint64_t{1} << 21) + kMaxSlide + kWindowSlack <= 0xFFFFFFFFu / 4, "block sizes fit 32 bits");

// The match finder's walk reads the link arrays and the window at random
// places; with 4 KB pages nearly every step misses the TLB. Asks the kernel
// to back the whole 2 MB pages inside a block with huge pages. Only a hint:
// it changes no byte of the block, and a refusal is ignored.
void adviseHugePages(void* block, uint32_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = uintptr_t{1} << 21;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

void releaseBlocks(LzxEncoder& e) {
  void* blocks[] = {e.heads, e.lesser, e.greater, e.window, e.itemBytes,
                    e.offsets, e.matchFlags, e.outBuf, e.nodes};
  for (void* b : blocks) {
    if (b) e.release(b);
  }
  e.heads = e.lesser = e.greater = e.offsets = nullptr;
  e.window = e.itemBytes = e.matchFlags = e.outBuf = nullptr;
  e.nodes = nullptr;
}

bool allocateBlocks(LzxEncoder& e) {
  const uint32_t held = windowBufferSize(e);
  const uint32_t links = e.linkMask + 1;
  e.heads = static_cast<uint32_t*>(e.allocate(65536 * 4));
  if (!e.heads) return false;
  e.lesser = static_cast<uint32_t*>(e.allocate(links * 4));
  if (!e.lesser) return false;
  e.greater = static_cast<uint32_t*>(e.allocate(links * 4));
  if (!e.greater) return false;
  e.window = static_cast<uint8_t*>(e.allocate(held));
  if (!e.window) return false;
  adviseHugePages(e.lesser, links * 4);
  adviseHugePages(e.greater, links * 4);
  adviseHugePages(e.window, held);
  e.itemBytes = static_cast<uint8_t*>(e.allocate(kMaxItems));
  if (!e.itemBytes) return false;
  e.offsets = static_cast<uint32_t*>(e.allocate(kMaxMatches * 4));
  if (!e.offsets) return false;
  e.matchFlags = static_cast<uint8_t*>(e.allocate(kMaxItems / 8));
  if (!e.matchFlags) return false;

  // Position slot of every formatted offset below 1024.
  for (uint32_t s = 0; s < 51 && kSlotBase[s] < 1024; ++s) {
    for (uint32_t j = 0; j < (1u << kFooterBits[s]) && kSlotBase[s] + j < 1024; ++j) {
      e.slotLookup[kSlotBase[s] + j] = static_cast<uint8_t>(s);
    }
  }
  for (uint32_t v = 0; v < 256; ++v) {
    uint32_t bits = 0;
    for (uint32_t x = v; x; x >>= 1) bits += x & 1;
    e.bitCount[v] = static_cast<uint8_t>(bits);
  }

  e.outBuf = static_cast<uint8_t*>(e.allocate(kOutputSize));
  if (!e.outBuf) return false;
  e.nodes = static_cast<ParseNodes*>(e.allocate(sizeof(ParseNodes)));
  if (!e.nodes) return false;
  e.ready = true;
  return true;
}

// Entries of each link ring: the least power of two that holds the window
// and, with finder threads, the `held` positions of the window buffer.
uint32_t linkRing(uint32_t windowSize, uint32_t held) {
  const uint32_t need = held > windowSize ? held : windowSize;
  uint32_t ring = 1;
  while (ring < need) ring <<= 1;
  return ring;
}

bool liveHandle(const LzxCompressor* h) {
  return h && h->signature == kSignature && h->encoder;
}

}  // namespace

CompressorResult lzxCreate(const uint32_t* maxBlockSize, LzxConfig config, AllocFn allocate,
                           FreeFn release, uint32_t* maxOutputSize, LzxCompressor** handle,
                           LzxDeliverFn deliver, void* deliverContext) {
  return lzxCreateThreaded(maxBlockSize, config, lzxDefaultThreads, allocate, release, maxOutputSize, handle,
                           deliver, deliverContext);
}

int lzxSharedThreads(int compressors) {
  const unsigned sharers = compressors > 1 ? static_cast<unsigned>(compressors) : 1u;
  return static_cast<int>(finderThreadsFor(availableCpus() / sharers));
}

CompressorResult lzxCreateThreaded(const uint32_t* maxBlockSize, LzxConfig config, int finderThreads,
                                   AllocFn allocate, FreeFn release, uint32_t* maxOutputSize,
                                   LzxCompressor** handle, LzxDeliverFn deliver, void* deliverContext) {
  if (handle) *handle = nullptr;
  if (!handle || !maxBlockSize || !maxOutputSize || !allocate || !release || !deliver ||
      finderThreads < lzxDefaultThreads || finderThreads > lzxMaxThreads) {
    return resultBadArgument;
  }
  auto* h = static_cast<LzxCompressor*>(allocate(sizeof(LzxCompressor)));
  if (!h) return resultCreateFailed;
  auto* e = static_cast<LzxEncoder*>(allocate(sizeof(LzxEncoder)));
  if (!e) {
    release(h);
    return resultCreateFailed;
  }
  std::memset(h, 0, sizeof *h);
  std::memset(e, 0, sizeof *e);
  e->deliverContext = deliverContext;
  e->windowSize = config.windowSize;
  uint32_t slide = config.slideSize - config.slideSize % kFrameSize;
  if (slide < kFrameSize) slide = kFrameSize;
  e->allocate = allocate;
  e->release = release;
  // Windows below 32 KB are not LZX windows; above 2 MB they have no slot
  // table here and positions would come too close to 32 bits. A slide above
  // 512 MiB would give the window buffer and the link arrays sizes beyond 32
  // bits, which would wrap to blocks too small for the chunks.
  if (config.windowSize < 32768 || config.windowSize > (1u << 21) || slide > kMaxSlide) {
    release(e);
    release(h);
    return resultCreateFailed;
  }
  e->slideSize = slide;
  e->deliver = deliver;
  e->numSlots = 0;
  while (kSlotBase[e->numSlots] < e->windowSize) ++e->numSlots;
  // Searches run on helper threads where there are CPUs for them (where the
  // system starts none, the compressor searches in-line: same output).
  unsigned threads =
      finderThreads == lzxDefaultThreads ? defaultFinderThreads() : static_cast<unsigned>(finderThreads);
  // Threads need rings that hold the whole window buffer; where those would
  // pass 32 bits of bytes (slides of hundreds of megabytes) it searches in-line.
  const uint32_t held = windowBufferSize(*e);
  if (threads && linkRing(e->windowSize, held) > kMaxRing) threads = 0;
  e->linkMask = linkRing(e->windowSize, threads ? held : 0) - 1;

  if (!allocateBlocks(*e)) {
    releaseBlocks(*e);
    release(e);
    release(h);
    return resultCreateFailed;
  }
  h->signature = kSignature;
  h->allocate = allocate;
  h->release = release;
  h->maxBlockSize = *maxBlockSize;
  h->encoder = e;
  *maxOutputSize = *maxBlockSize + 6144;
  resetEncoder(*e);
  if (setFinderThreads(*e, threads) < 0) {
    releaseBlocks(*e);
    release(e);
    release(h);
    return resultCreateFailed;
  }
  *handle = h;
  return resultOk;
}

CompressorResult lzxCompressBlock(LzxCompressor* handle, const uint8_t* input, uint32_t inputSize,
                                  uint8_t* output, uint32_t outputSize, int* estimate) {
  (void)output;  // compressed bytes leave through the delivery callback
  if (!liveHandle(handle) || inputSize > handle->maxBlockSize ||
      outputSize < handle->maxBlockSize + 6144 || (inputSize > 0 && !input)) {
    return resultBadArgument;
  }
  LzxEncoder& e = *handle->encoder;
  if (e.finderFault) {
    // The trees cannot be trusted since the fault; nothing more until a reset.
    if (estimate) *estimate = 0;
    return resultEncodeFailed;
  }
  e.deliveryFailed = false;
  e.input = input;
  e.inputLeft = static_cast<int32_t>(inputSize);
  e.translationSize = kTranslationSize;

  const uint32_t n = inputSize < kFrameSize ? inputSize : kFrameSize;
  uint8_t* dst = at(e, e.currentPos);
  if (n) std::memcpy(dst, input, n);
  if (e.translationSize != 0 && e.chunkCounter < kE8ChunkLimit) {
    e.e8Offset = translateE8(dst, n, e.e8Offset, e.translationSize);
  }
  ++e.chunkCounter;
  e.input += n;
  e.inputLeft -= static_cast<int32_t>(n);
  if (n >= 1) parseChunk(e, n);

  if (e.overflow || e.deliveryFailed || e.finderFault) {
    if (estimate) *estimate = 0;
    return resultEncodeFailed;
  }
  rebuildCodeLengths(e);
  if (estimate) *estimate = static_cast<int>(estimateEncodedSize(e));
  applyCostDefaults(e);
  return resultOk;
}

CompressorResult lzxFlush(LzxCompressor* handle) {
  if (!liveHandle(handle)) return resultBadArgument;
  LzxEncoder& e = *handle->encoder;
  if (e.finderFault) return resultEncodeFailed;
  e.deliveryFailed = false;
  while (e.itemCount > 0) emitBlock(e);
  if (e.padDeferred) {
    // The folder's data ended on an odd stored block exactly at a frame's
    // end: its pad byte closes that last frame instead of making a frame
    // of its own with no uncompressed bytes.
    e.padDeferred = false;
    storeByte(e, 0);
  }
  deliverFrame(e);
  return (e.overflow || e.deliveryFailed || e.finderFault) ? resultEncodeFailed : resultOk;
}

CompressorResult lzxReset(LzxCompressor* handle) {
  if (!liveHandle(handle)) return resultBadArgument;
  resetEncoder(*handle->encoder);
  return resultOk;
}

CompressorResult lzxDestroy(LzxCompressor* handle) {
  if (!liveHandle(handle)) return resultBadArgument;
  LzxEncoder* e = handle->encoder;
  FreeFn release = handle->release;
  setFinderThreads(*e, 0);
  releaseBlocks(*e);
  release(e);
  handle->signature = 0;
  handle->encoder = nullptr;
  release(handle);
  return resultOk;
}
