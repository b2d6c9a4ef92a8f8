// Match-finder threads. The parser hands out a range of positions; every
// thread scans it in order, searches the positions whose bucket group it owns
// for the range and appends each search's pairs to its own ring. The parser
// takes the records back in position order, each from its owner's ring.
//
// The only positions the parser does not take are the inner positions a run
// match leaves out of the trees (see insertInner in the parser). Such a
// position lies at least three bytes into a run of one value at least 18
// bytes long. A thread that reaches a position that may be left out hands
// its bucket group over to the parser for the rest of the range: it
// publishes its records up to there, then the position from which the
// parser walks that group's positions itself, in position order like
// everything else, and goes on with its other groups. So no thread ever
// waits for the parser. Runs shorter than 51 bytes cannot lose positions
// far from where a span could reach its limit, which the parser tells at
// every span it begins.
#include "lzx/lzx_finder_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif

#include "lzx/lzx_encoder.h"

namespace lzx {

namespace {

constexpr uint32_t kRingMask = kFinderRingWords - 1;
constexpr uint32_t kHeaderPositionShift = 9;  // header: position << 9 | pair count
constexpr int kSpins = 2000;
// A span that reaches its limit takes its last match at start + 3837 - 257
// at the earliest, and that match leaves out positions from 2 further on.
constexpr uint32_t kSpanSafe = kSpanLimit - kMaxMatch + 2;
constexpr int kYields = 50;

inline void relax() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

// Both sides publish their position in batches: a cache line moving between
// CPUs for every record would cost more than the searches save.
constexpr uint32_t kTailBatch = 128;
constexpr uint32_t kHeadBatch = 1024;

// A party that may sleep after spinning: the parser waiting for a record, or
// a thread waiting for room in its ring.
struct alignas(64) Parker {
  std::mutex lock;
  std::condition_variable cv;
  std::atomic<bool> asleep{false};
};

struct alignas(64) Ring {
  std::atomic<uint32_t> tail{0};  // words written, published by the thread
  alignas(64) std::atomic<uint32_t> head{0};  // words taken, published by the parser
  uint32_t taken = 0;     // the parser's own count
  uint32_t seenTail = 0;  // the parser's last look at `tail`
  alignas(64) uint32_t* words = nullptr;
};

}  // namespace

constexpr unsigned kGroups = 256;  // bucket groups, see groupOf
constexpr uint32_t kNoHandover = 0xFFFFFFFF;

struct alignas(64) GroupWork {
  uint32_t steps[kGroups];  // tree work per bucket group in the current range
};

struct FinderPool {
  void* block = nullptr;  // as the allocation callback gave it
  unsigned count = 0;
  uint8_t owner[kGroups] = {};        // the thread of each bucket group, per range
  uint64_t recentWork[kGroups] = {};  // parser side: work per group, older ranges weighing less
  GroupWork work[kMaxFinderThreads] = {};
  Ring rings[kMaxFinderThreads];
  std::thread threads[kMaxFinderThreads];

  // Range hand-out, under `lock`.
  std::mutex lock;
  std::condition_variable start;
  uint32_t generation = 0;
  uint32_t from = 0, to = 0;
  bool quit = false;

  // Waiting after a spin: each party sleeps on its own parker and is woken
  // only by what it waits for. A wake-up lost to a race costs one timeout.
  Parker parser;
  Parker finders[kMaxFinderThreads];

  // Per bucket group, the first position of the range that the parser walks
  // itself (kNoHandover: none). Written by the group's thread only.
  alignas(64) std::atomic<uint32_t> handover[kGroups];
  // No span the parser has begun or will begin leaves out a position below
  // this (see mayBeLeftOut). Written by the parser only.
  alignas(64) std::atomic<uint32_t> spanSafe{0};
  alignas(64) std::atomic<bool> abort{false};
  alignas(64) std::atomic<unsigned> running{0};  // threads not yet through the range
  alignas(64) bool active = false;  // the parser's own: whether a range is out,
  bool spanLimitMet = false;             // and whether a span of it reached its limit
  // A range the parser searches itself (see chooseInline), and the tree work
  // of the latest ranges: walks and the levels they went through, plus one
  // per walk.
  bool inlineRange = false;
  bool faultInjected = false;  // tests: the next record counts as out of step
  uint32_t rangeWalks = 0;
  uint32_t stepsAtStart = 0;
  uint64_t recentWalks = 0;
  uint64_t recentSteps = 0;
  // Where walks are long enough: how long the latest timed range took per
  // 1024 bytes and whether the parser searched it alone; the threads' time
  // against the parser's alone, in percent, from neighbouring ranges timed
  // the two ways, recent pairs weighing more (0: no pair yet); whether the
  // range under way is timed, since when, and from which position; and the
  // ranges since the other way was last tried.
  uint64_t lastCost = 0;
  bool lastInline = false;
  uint64_t threadedPercent = 0;
  bool timedRange = false;
  std::chrono::steady_clock::time_point rangeStart;
  uint32_t rangeFrom = 0;
  uint32_t sinceProbe = 0;
  uint32_t probeEvery = 16;  // ranges between tries of the way not chosen
  bool probing = false;      // the range under way is such a try
  bool lastChoice = false;   // whether the parser alone was chosen last
};

namespace {

template <class Ready>
void waitUntil(Parker& me, Ready ready) {
  for (int i = 0; i < kSpins; ++i) {
    if (ready()) return;
    relax();
  }
  // Still waiting: the party waited for may want this CPU.
  for (int i = 0; i < kYields; ++i) {
    if (ready()) return;
    std::this_thread::yield();
  }
  std::unique_lock<std::mutex> guard(me.lock);
  me.asleep.store(true);
  while (!ready()) me.cv.wait_for(guard, std::chrono::milliseconds(1));
  me.asleep.store(false, std::memory_order_relaxed);
}

inline void wake(Parker& p) {
  if (p.asleep.load(std::memory_order_relaxed)) {
    std::lock_guard<std::mutex> guard(p.lock);
    p.cv.notify_one();
  }
}

inline void wakeAll(FinderPool& pool) {
  for (unsigned i = 0; i < pool.count; ++i) wake(pool.finders[i]);
  wake(pool.parser);
}

// Buckets are dealt out to the threads in 256 groups. Before every range the
// groups are shared out again by the tree work each took lately, so that busy
// buckets do not leave the other threads idle. A group is made of whole
// cache lines of bucket heads (16 neighbouring buckets), which every search
// writes, except that the pair of zero bytes, close to a third of all tree
// work in programs, is a group of its own.
inline uint32_t groupOf(uint32_t bucket) {
  if (bucket == 0) return 0;
  return 1 + static_cast<uint32_t>((static_cast<uint64_t>((bucket >> 4) * 0x9E3779B1u) * 255) >> 32);
}

// Whether a run match can leave q out of the trees (see the file comment).
// Of a run shorter than 51 bytes no long match takes the inner positions;
// only a span that reaches its limit can. The parser raises `spanSafe` to
// start + kSpanSafe at every span start until a span of the range reaches
// its limit; so no span has left out, or will leave out, a position below it.
bool mayBeLeftOut(const TreeView& e, uint32_t q, uint32_t spanSafe) {
  constexpr uint32_t kLongRun = kLongMatch + 1;
  if (q - e.base < 3) return false;
  const uint8_t* s = at(e, q);
  const uint8_t v = s[0];
  if (s[-1] != v || s[-2] != v || s[-3] != v) return false;
  uint32_t length = 4;  // of the run around q, counted up to kLongRun
  while (length < kLongRun && q - e.base >= length && s[-static_cast<int32_t>(length)] == v) ++length;
  for (uint32_t f = 1; length < kLongRun && s[f] == v; ++f) ++length;
  if (length < 18) return false;
  return length >= kLongRun || q >= spanSafe;
}

void scanRange(TreeView& e, FinderPool& pool, unsigned me, uint32_t from, uint32_t to) {
  Ring& ring = pool.rings[me];
  uint32_t* work = pool.work[me].steps;
  uint32_t tail = 0, published = 0, seenHead = 0;
  auto publish = [&] {
    if (tail == published) return;
    ring.tail.store(tail, std::memory_order_release);
    published = tail;
    wake(pool.parser);
  };
  uint32_t pairs[kMaxPairs];
  bool handedOver[kGroups] = {};
  for (uint32_t q = from; q < to; ++q) {
    const uint32_t bucket = bucketOf(at(e, q));
    const uint32_t group = groupOf(bucket);
    if (pool.owner[group] != me || handedOver[group]) continue;
    if (pool.abort.load(std::memory_order_relaxed)) return;
    if (mayBeLeftOut(e, q, pool.spanSafe.load(std::memory_order_relaxed))) {
      // The group's records before q first, then where the parser takes over.
      publish();
      pool.handover[group].store(q, std::memory_order_release);
      handedOver[group] = true;
      wake(pool.parser);
      continue;
    }
    const uint32_t stepsBefore = e.steps;
    const uint32_t n = searchTree(e, q, pairs);
    work[group] += 1 + e.steps - stepsBefore;
    if (tail + n + 1 - seenHead > kFinderRingWords) {
      auto roomy = [&] {
        seenHead = ring.head.load(std::memory_order_acquire);
        return tail + n + 1 - seenHead <= kFinderRingWords || pool.abort.load(std::memory_order_relaxed);
      };
      publish();
      if (!roomy()) waitUntil(pool.finders[me], roomy);
      if (pool.abort.load(std::memory_order_relaxed)) return;
    }
    ring.words[tail++ & kRingMask] = q << kHeaderPositionShift | n;
    for (uint32_t i = 0; i < n; ++i) ring.words[tail++ & kRingMask] = pairs[i];
    if (tail - published >= kTailBatch) publish();
  }
  publish();
}

void finderMain(LzxEncoder* e, FinderPool* pool, unsigned me) {
  uint32_t seen = 0;
  for (;;) {
    uint32_t from, to;
    TreeView trees;
    {
      std::unique_lock<std::mutex> guard(pool->lock);
      pool->start.wait(guard, [&] { return pool->quit || pool->generation != seen; });
      if (pool->quit) return;
      seen = pool->generation;
      from = pool->from;
      to = pool->to;
      trees = treeView(*e);
    }
    scanRange(trees, *pool, me, from, to);
    if (pool->running.fetch_sub(1, std::memory_order_acq_rel) == 1) wake(pool->parser);
  }
}

// Deals the groups out again, the busiest first, each to the thread with the
// least work so far. Which thread searches a bucket changes no output.
void shareOutGroups(FinderPool& pool) {
  uint16_t order[kGroups];
  for (unsigned g = 0; g < kGroups; ++g) {
    uint64_t sum = 0;
    for (unsigned t = 0; t < pool.count; ++t) {
      sum += pool.work[t].steps[g];
      pool.work[t].steps[g] = 0;
    }
    pool.recentWork[g] = pool.recentWork[g] / 2 + sum;
    order[g] = static_cast<uint16_t>(g);
  }
  std::sort(order, order + kGroups, [&](uint16_t a, uint16_t b) {
    return pool.recentWork[a] != pool.recentWork[b] ? pool.recentWork[a] > pool.recentWork[b] : a < b;
  });
  uint64_t load[kMaxFinderThreads] = {};
  for (unsigned i = 0; i < kGroups; ++i) {
    unsigned least = 0;
    for (unsigned t = 1; t < pool.count; ++t) {
      if (load[t] < load[least]) least = t;
    }
    pool.owner[order[i]] = static_cast<uint8_t>(least);
    load[least] += pool.recentWork[order[i]] + 1;
  }
}

void beginRange(FinderPool& pool, uint32_t from, uint32_t to) {
  shareOutGroups(pool);
  for (unsigned i = 0; i < pool.count; ++i) {
    Ring& ring = pool.rings[i];
    ring.head.store(0, std::memory_order_relaxed);
    ring.tail.store(0, std::memory_order_relaxed);
    ring.taken = ring.seenTail = 0;
  }
  for (unsigned g = 0; g < kGroups; ++g) pool.handover[g].store(kNoHandover, std::memory_order_relaxed);
  pool.spanSafe.store(from + kSpanSafe, std::memory_order_relaxed);
  pool.spanLimitMet = false;
  pool.abort.store(false, std::memory_order_relaxed);
  pool.running.store(pool.count, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.from = from;
    pool.to = to;
    ++pool.generation;
  }
  pool.start.notify_all();
  pool.active = true;
}

// Lets every thread run out of the range and waits for all of them.
void settleRange(FinderPool& pool) {
  wakeAll(pool);
  waitUntil(pool.parser, [&] { return pool.running.load(std::memory_order_acquire) == 0; });
  pool.active = false;
}

// A record for another position means the trees are out of step with the
// parse, so nothing found from here on can be trusted: the threads leave
// the range, the parser ends the chunk on its own, and the compressor's
// calls fail until the next reset (rather than deliver a damaged stream).
void failRange(LzxEncoder& e, FinderPool& pool) {
  e.finderFault = true;
  pool.abort.store(true, std::memory_order_relaxed);
  settleRange(pool);
  pool.inlineRange = true;
  pool.stepsAtStart = e.steps;
}

// A position of a group handed over to the parser: searched (with pairs)
// or placed here, on the parser's thread.
uint32_t walkHere(LzxEncoder& e, uint32_t p, uint32_t* pairs) {
  if (pairs) return searchTree(e, p, pairs);
  insertPosition(e, p, p - e.windowSize + 4);
  return 0;
}

// The record of p from the ring of the thread owning its bucket group, or
// the walk itself once that group is the parser's; the pairs go to `pairs`
// unless null.
uint32_t takeRecord(LzxEncoder& e, FinderPool& pool, uint32_t p, uint32_t* pairs) {
  ++pool.rangeWalks;
  const uint32_t group = groupOf(bucketOf(at(e, p)));
  std::atomic<uint32_t>& handover = pool.handover[group];
  if (handover.load(std::memory_order_acquire) <= p) return walkHere(e, p, pairs);
  Ring& ring = pool.rings[pool.owner[group]];
  uint32_t head = ring.taken;
  if (ring.seenTail == head) ring.seenTail = ring.tail.load(std::memory_order_acquire);
  if (ring.seenTail == head) {
    // About to wait: hand back all space taken.
    for (unsigned i = 0; i < pool.count; ++i) {
      if (pool.rings[i].head.load(std::memory_order_relaxed) != pool.rings[i].taken) {
        pool.rings[i].head.store(pool.rings[i].taken, std::memory_order_release);
        wake(pool.finders[i]);
      }
    }
    waitUntil(pool.parser, [&] {
      return (ring.seenTail = ring.tail.load(std::memory_order_acquire)) != head ||
             handover.load(std::memory_order_acquire) <= p;
    });
    if (ring.seenTail == head) return walkHere(e, p, pairs);
  }
  const uint32_t header = ring.words[head++ & kRingMask];
  if (header >> kHeaderPositionShift != (p & (~0u >> kHeaderPositionShift)) &&
      handover.load(std::memory_order_acquire) <= p) {
    // The group was handed over after the first look: the record is for a
    // later position of another group of that thread.
    return walkHere(e, p, pairs);
  }
  if (header >> kHeaderPositionShift != (p & (~0u >> kHeaderPositionShift)) || pool.faultInjected) {
    pool.faultInjected = false;
    failRange(e, pool);
    return 0;
  }
  const uint32_t n = header & ((1u << kHeaderPositionShift) - 1);
  if (pairs) {
    for (uint32_t i = 0; i < n; ++i) pairs[i] = ring.words[head++ & kRingMask];
  } else {
    head += n;
  }
  ring.taken = head;
  if (head - ring.head.load(std::memory_order_relaxed) >= kHeadBatch) {
    ring.head.store(head, std::memory_order_release);
    wake(pool.finders[&ring - pool.rings]);
  }
  return n;
}

// Where walks are short (runs of one value, short periods, data searched
// before), handing each position's record from a thread to the parser costs
// more than the walk itself. Such ranges are searched by the parser alone. The
// choice rests on the tree work of the latest ranges; who searches changes
// no output.
constexpr uint32_t kInlineWorkPerWalk = 4;  // levels + 1, below which in-line wins

bool chooseInline(const FinderPool& pool) {
  return pool.recentWalks > 0 && pool.recentSteps < kInlineWorkPerWalk * pool.recentWalks;
}

// Where walks are not short, whether the threads pay still depends on the
// data and on the machine. A thread's tree walk costs more than the same
// walk in-line, since the link arrays' cache lines hold neighbouring
// positions of other threads' buckets and move between the CPUs, and the
// parser waits for records; so the threads take about twice the CPU time of
// the parser alone. A range therefore goes to them only where they took at
// most half of the in-line wall time lately; elsewhere the parser searches
// alone, as where the parse costs more than the walks (short words in
// random order, say). Times per 1024 bytes differ more from one kind of data
// to the next than between the two ways, so the two are compared on
// neighbouring ranges, timed one way and the other. The other way is tried
// after kProbeEvery ranges, and less often (up to kProbeMost) while each try
// confirms the choice.
constexpr uint64_t kThreadsEarnPercent = 50;
constexpr uint32_t kProbeEvery = 16;
constexpr uint32_t kProbeMost = 64;

bool chooseInlineByTime(FinderPool& pool) {
  // (A fault injected by a test needs a range on the threads.)
  if (pool.faultInjected) return false;
  // The first timed range goes to the threads, the next to the parser alone.
  if (pool.threadedPercent == 0) return pool.lastCost != 0 && !pool.lastInline;
  const bool inlineChosen = pool.threadedPercent > kThreadsEarnPercent;
  if (pool.probing) {
    // The try just made: it confirmed the choice, or changed it.
    pool.probing = false;
    if (inlineChosen == pool.lastChoice) {
      if (pool.probeEvery < kProbeMost) pool.probeEvery *= 2;
    } else {
      pool.probeEvery = kProbeEvery;
    }
  }
  pool.lastChoice = inlineChosen;
  if (++pool.sinceProbe >= pool.probeEvery) {
    pool.sinceProbe = 0;
    pool.probing = true;
    return !inlineChosen;
  }
  return inlineChosen;
}

// Notes the time of a timed range just ended; after one timed the other
// way, the pair's ratio.
void noteRangeTime(FinderPool& pool, uint32_t end, bool inlined) {
  if (!pool.timedRange) return;
  pool.timedRange = false;
  if (end <= pool.rangeFrom) return;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                       pool.rangeStart).count();
  const uint64_t cost = static_cast<uint64_t>(ns > 0 ? ns : 1) * 1024 / (end - pool.rangeFrom) + 1;
  if (pool.lastCost != 0 && pool.lastInline != inlined) {
    const uint64_t threaded = inlined ? pool.lastCost : cost;
    const uint64_t alone = inlined ? cost : pool.lastCost;
    const uint64_t percent = threaded * 100 / alone + 1;
    pool.threadedPercent = pool.threadedPercent ? (pool.threadedPercent * 3 + percent) / 4 : percent;
  }
  pool.lastCost = cost;
  pool.lastInline = inlined;
}

// Notes the work of the range just ended, the older ones weighing less.
void noteRangeWork(FinderPool& pool, uint64_t steps) {
  pool.recentWalks = pool.recentWalks / 2 + pool.rangeWalks;
  pool.recentSteps = pool.recentSteps / 2 + steps;
  pool.rangeWalks = 0;
}

// Opens the range [from, parse end) before its first walk: on the threads,
// or on the parser alone.
void openRange(LzxEncoder& e, FinderPool& pool, uint32_t from) {
  const bool shortWalks = chooseInline(pool);
  pool.timedRange = !shortWalks;
  pool.rangeStart = std::chrono::steady_clock::now();
  pool.rangeFrom = from;
  if (shortWalks || chooseInlineByTime(pool)) {
    pool.inlineRange = true;
    pool.stepsAtStart = e.steps;
    pool.rangeWalks = 0;
  } else {
    beginRange(pool, from, e.parseEnd);
  }
}

void stopThreads(LzxEncoder& e) {
  FinderPool* pool = e.finders;
  if (!pool) return;
  {
    std::lock_guard<std::mutex> guard(pool->lock);
    pool->quit = true;
  }
  pool->start.notify_all();
  for (unsigned i = 0; i < pool->count; ++i) {
    if (pool->threads[i].joinable()) pool->threads[i].join();
  }
  void* block = pool->block;
  pool->~FinderPool();
  e.release(block);
  e.finders = nullptr;
}

}  // namespace

unsigned defaultFinderThreads() { return finderThreadsFor(availableCpus()); }

unsigned finderThreadsFor(unsigned cpus) {
  if (cpus <= 1) return 0;
  return cpus - 1 < kDefaultFinderThreads ? cpus - 1 : kDefaultFinderThreads;
}

unsigned availableCpus() {
  unsigned cpus = std::thread::hardware_concurrency();
#if defined(__linux__)
  // The CPUs this process may run on, which in a container or under
  // taskset are fewer than the machine has.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    cpus = static_cast<unsigned>(CPU_COUNT(&set));
  }
#endif
  return cpus == 0 ? 1 : cpus;
}

uint32_t finderPoolBytes(unsigned threads) {
  return static_cast<uint32_t>(sizeof(FinderPool) + 64 + threads * kFinderRingWords * 4);
}

int setFinderThreads(LzxEncoder& e, unsigned threads) {
  stopThreads(e);
  if (threads > kMaxFinderThreads) threads = kMaxFinderThreads;
  // Rings that hold only the window have no room for threads running ahead.
  if (threads == 0 || e.linkMask + 1 < windowBufferSize(e)) return 0;
  void* block = e.allocate(finderPoolBytes(threads));
  if (!block) return -1;
  // The pool starts on a cache line; its rings follow.
  auto* pool = new (reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(block) + 63) &
                                            ~static_cast<uintptr_t>(63))) FinderPool;
  pool->block = block;
  auto* words = reinterpret_cast<uint32_t*>(pool + 1);
  for (unsigned i = 0; i < threads; ++i) pool->rings[i].words = words + i * kFinderRingWords;
  e.finders = pool;
  for (unsigned i = 0; i < threads; ++i) {
    try {
      pool->threads[i] = std::thread(finderMain, &e, pool, i);
    } catch (...) {
      break;
    }
    pool->count = i + 1;
  }
  if (pool->count == 0) {
    stopThreads(e);
    return 0;
  }
  if (pool->count < threads) {
    // The rings and bitmap were sized for more: start again with as many
    // threads as could be had.
    const unsigned got = pool->count;
    return setFinderThreads(e, got);
  }
  return static_cast<int>(pool->count);
}

void injectFinderFault(LzxEncoder& e) {
  if (e.finders) e.finders->faultInjected = true;
}

unsigned finderThreads(const LzxEncoder& e) { return e.finders ? e.finders->count : 0; }

uint32_t nextMatches(LzxEncoder& e, uint32_t p) {
  FinderPool* pool = e.finders;
  if (!pool) return findMatches(e, p);
  // After a fault the trees may hold positions twice, even loops: the rest
  // of the chunk is parsed without them (the call fails in any case).
  if (e.finderFault) return 0;
  if (!pool->active && !pool->inlineRange) openRange(e, *pool, p);
  if (pool->inlineRange) {
    ++pool->rangeWalks;
    return findMatches(e, p);
  }
  uint32_t pairs[kMaxPairs];
  const uint32_t n = takeRecord(e, *pool, p, pairs);
  return completeMatches(e, p, pairs, n);
}

void placeInner(LzxEncoder& e, uint32_t from, uint32_t placedEnd) {
  FinderPool* pool = e.finders;
  if (e.finderFault) return;
  if (pool && !pool->active && !pool->inlineRange) openRange(e, *pool, from);
  if (!pool || pool->inlineRange) {
    for (uint32_t q = from; q < placedEnd; ++q) insertPosition(e, q, q - e.windowSize + 4);
    if (pool) pool->rangeWalks += placedEnd - from;
    return;
  }
  // The threads place the others as searches would; their pairs are not needed.
  for (uint32_t q = from; q < placedEnd && !e.finderFault; ++q) takeRecord(e, *pool, q, nullptr);
}

void noteSpanStart(LzxEncoder& e, uint32_t start) {
  FinderPool* pool = e.finders;
  if (pool && pool->active && !pool->spanLimitMet) {
    pool->spanSafe.store(start + kSpanSafe, std::memory_order_relaxed);
  }
}

void noteSpanLimit(LzxEncoder& e) {
  // The positions this span leaves out lie at or above the value published
  // at its start; later spans must not raise it past them.
  if (e.finders) e.finders->spanLimitMet = true;
}

void endFinderRange(LzxEncoder& e) {
  FinderPool* pool = e.finders;
  if (!pool) return;
  if (pool->inlineRange) {
    pool->inlineRange = false;
    noteRangeWork(*pool, pool->rangeWalks + static_cast<uint64_t>(e.steps - pool->stepsAtStart));
    noteRangeTime(*pool, e.parseEnd, true);
    return;
  }
  if (!pool->active) return;
  settleRange(*pool);
  noteRangeTime(*pool, e.parseEnd, false);
  uint64_t steps = 0;
  for (unsigned t = 0; t < pool->count; ++t) {
    for (unsigned g = 0; g < kGroups; ++g) steps += pool->work[t].steps[g];
  }
  noteRangeWork(*pool, steps);
  for (unsigned i = 0; i < pool->count; ++i) {
    // Every record written was taken, or the parse and the trees disagree.
    if (pool->rings[i].taken != pool->rings[i].tail.load()) e.finderFault = true;
  }
}

void abortFinderRange(LzxEncoder& e) {
  FinderPool* pool = e.finders;
  if (!pool) return;
  pool->inlineRange = false;
  pool->rangeWalks = 0;
  pool->timedRange = false;
  if (!pool->active) return;
  pool->abort.store(true, std::memory_order_relaxed);
  settleRange(*pool);
}

}  // namespace lzx
