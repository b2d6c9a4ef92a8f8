// Match-finder threads: while the parser works through a chunk, helper
// threads walk the bucket trees ahead of it, each owning some groups of
// buckets for the chunk, and queue what they find. Every bucket's tree sees
// the same operations in the same order as an in-line search, so the output
// does not depend on the number of threads, and every callback of the
// compressor is still made on the caller's thread. Without threads (a single
// CPU, or none that the system would start) the parser searches in-line.
#pragma once

#include <cstdint>

namespace lzx {

struct LzxEncoder;

constexpr unsigned kMaxFinderThreads = 8;
constexpr unsigned kDefaultFinderThreads = 6;
constexpr uint32_t kFinderRingWords = 1u << 15;  // per thread

// Finder threads a new compressor starts: one per CPU beyond the caller's,
// at most kDefaultFinderThreads (more gain little: the parser and the
// traffic between the threads' caches set the pace).
unsigned defaultFinderThreads();
// The same rule for a compressor that has `cpus` CPUs to itself.
unsigned finderThreadsFor(unsigned cpus);
// The CPUs this process may run on.
unsigned availableCpus();
// Bytes of the one block a pool of `threads` threads takes.
uint32_t finderPoolBytes(unsigned threads);

// Replaces the encoder's finder threads by `threads` new ones (0: search
// in-line). Returns the number actually running, which is lower when the
// system would not start as many threads (and 0 in a compressor created
// without threads: its link rings hold only the window), or -1 when the
// allocation callback refused their memory (then none run). Only between
// compressor calls.
int setFinderThreads(LzxEncoder& e, unsigned threads);
unsigned finderThreads(const LzxEncoder& e);
// For tests: the next record the parser takes from a thread counts as one
// for another position, as if the trees had gone out of step.
void injectFinderFault(LzxEncoder& e);

// What the parser asks for each position, in position order, the same with
// threads or without: the matches at p (findMatches), or the inner positions
// [from, placedEnd) of a match taken, which go into the trees (each by
// insertPosition with its own window limit); the match's other inner
// positions stay out.
uint32_t nextMatches(LzxEncoder& e, uint32_t p);
void placeInner(LzxEncoder& e, uint32_t from, uint32_t placedEnd);
// The parser begins an optimal span at `start`; a span reaches its limit.
void noteSpanStart(LzxEncoder& e, uint32_t start);
void noteSpanLimit(LzxEncoder& e);
// The parse of [start, end) is complete: waits until the threads are idle.
void endFinderRange(LzxEncoder& e);
// The parse goes back to the folder's start: threads drop their work.
void abortFinderRange(LzxEncoder& e);

}  // namespace lzx
