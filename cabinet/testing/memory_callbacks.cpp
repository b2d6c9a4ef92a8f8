// In-memory file system, counting allocator and fault injection behind the
// cabinet writer's callbacks.
#include "cabinet/testing/memory_callbacks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Simulates the file system, allocator and progress callbacks that a cabinet writer calls, keeping
// files in a map and failing chosen calls on request. The file callbacks recover their object from
// context, look up the open handle and ask shouldFail before doing their work, which also counts
// the call. The allocator has no context, so it reaches the current object through this pointer,
// and its counters are shared by the whole process under one lock. A test sets up sources and a
// fault, runs a writer through create, add and flush, then inspects the records left behind.
MemoryCallbacks* activeCallbacks = nullptr;
// Blocks handed out and not yet freed. It belongs to the process, not to one MemoryCallbacks, so a
// leak in one test still shows in the next.
int64_t liveBlocks = 0;
// A writer with folder jobs allocates from several threads at once.
std::mutex allocationLock;

// The two values differ so that a test can tell a detail written by the failing call from one left
// over by an earlier success.
constexpr int faultDetail = 4242;
constexpr int successDetail = 77;

// The detail a failing call writes, and what a succeeding one leaves.
void faultDetailInto(const MemoryCallbacks* self, int* detail) {
  // With silentFaults the caller's variable stays untouched, so whatever it held before the call
  // is what gets reported.
  if (!self->silentFaults) *detail = faultDetail;
}
void successDetailInto(const MemoryCallbacks* self, int* detail) {
  // Successes write a detail only in silent mode, where a caller that fails to reset its variable
  // would then report 77 instead of 0.
  if (self->silentFaults) *detail = successDetail;
}

}  // namespace

const char* callbackKindName(CallbackKind kind) {
  // Indexed by the enum value, so the order here must follow CallbackKind; a new kind needs its
  // name at the same position.
  static const char* const names[] = {"alloc",  "open",        "read",       "write",
                                      "close",  "seek",        "delete",     "tempName",
                                      "filePlaced", "nextCabinet", "status", "openInfo"};
  return kind < callKindCount ? names[kind] : "?";
}

void* countingAlloc(uint32_t size) {
  std::lock_guard<std::mutex> guard(allocationLock);
  // Asked under the lock because shouldFail changes the call counters, and worker threads may
  // allocate at the same time.
  if (activeCallbacks && activeCallbacks->shouldFail(callAlloc, roleNone)) return nullptr;
  // A request for 0 bytes still gets one byte, so a null result means failure and nothing else.
  // The block comes back zeroed.
  void* block = std::calloc(1, size ? size : 1);
  if (block) ++liveBlocks;
  return block;
}

void countingFree(void* block) {
  if (!block) return;
  std::lock_guard<std::mutex> guard(allocationLock);
  --liveBlocks;
  std::free(block);
}

int64_t liveAllocations() {
  std::lock_guard<std::mutex> guard(allocationLock);
  return liveBlocks;
}

// Zeroes the whole structure first, so fields not set here are 0, and names the first cabinet
// cab1.cab to match the numbering of the default onNextCabinet.
CabinetParameters defaultParameters() {
  CabinetParameters p;
  std::memset(&p, 0, sizeof p);
  p.cabinetNumber = 1;
  std::snprintf(p.cabinetName, sizeof p.cabinetName, "cab1.cab");
  return p;
}

MemoryCallbacks::MemoryCallbacks() {
  // The newest object takes over the allocator's faults and counts, so allocations made while two
  // exist are charged to the later one.
  activeCallbacks = this;
  // The default names the next cabinet after the number already in next: number 2 gives cab2.cab.
  // Tests can replace this hook and onStatus.
  onNextCabinet = [](CabinetParameters* next, uint32_t) {
    std::snprintf(next->cabinetName, sizeof next->cabinetName, "cab%d.cab", next->cabinetNumber);
    return 0;
  };
  onStatus = [](int, uint32_t, uint32_t) { return 0; };
}

MemoryCallbacks::~MemoryCallbacks() {
  // Clears the pointer only if it is still this object's, so destroying an older one does not
  // disconnect a newer one.
  if (activeCallbacks == this) activeCallbacks = nullptr;
}

void MemoryCallbacks::addSource(const std::string& path, std::vector<uint8_t> bytes, uint16_t date, uint16_t time,
                                uint16_t attributes) {
  MemoryFile& file = files[path];
  file.bytes = std::move(bytes);
  file.date = date;
  file.time = time;
  file.attributes = attributes;
}

// Call numbers start at 1 and count from the object's creation, not from this call. A k of 0 turns
// the fault off.
void MemoryCallbacks::failCall(CallbackKind kind, uint64_t k, uint64_t times) {
  failKind_ = kind;
  failAt_ = k;
  failTimes_ = times;
}

// Counts the call even when no fault is set, which lets a clean run tell how many calls of a kind
// there are to fail. With k = 3 and times = 2, calls 3 and 4 fail and call 5 succeeds. Subtracting
// failAt_ rather than adding failTimes_ to it keeps a very large times from overflowing.
bool MemoryCallbacks::shouldFail(CallbackKind kind, FileRole role) {
  uint64_t n = ++calls[kind];
  if (kind != failKind_ || failAt_ == 0) return false;
  if (n >= failAt_ && n - failAt_ < failTimes_) {
    // Only the first failure is recorded, so repeated failures keep the role and phase in which
    // the fault first struck.
    if (!faultHit) {
      faultHit = true;
      faultRole = role;
      faultPhase = phase;
    }
    return true;
  }
  return false;
}

// The pointer leads into open_ and is dead once that entry is erased, as closeFn does.
MemoryCallbacks::OpenFile* MemoryCallbacks::find(CabinetHandle handle) {
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

// stagingNames_ keeps names after deletion, so each is checked against the files that still exist.
std::vector<std::string> MemoryCallbacks::stagingFilesLeft() const {
  std::vector<std::string> left;
  for (const std::string& name : stagingNames_) {
    if (files.count(name)) left.push_back(name);
  }
  return left;
}

// Passes this as the context, which the static callbacks cast back to MemoryCallbacks.
CabinetWriter* MemoryCallbacks::create(const CabinetParameters& parameters, CabinetError* error) {
  return cabinetCreate(error, filePlacedFn, countingAlloc, countingFree, openFn, readFn, writeFn, closeFn, seekFn,
                       deleteFn, tempNameFn, &parameters, this);
}

int MemoryCallbacks::add(CabinetWriter* writer, const std::string& sourcePath, const std::string& nameInCabinet,
                         CompressionType type, int execute) {
  return cabinetAddFile(writer, sourcePath.c_str(), nameInCabinet.c_str(), execute, nextCabinetFn, statusFn,
                        openInfoFn, type);
}

int MemoryCallbacks::flush(CabinetWriter* writer, int askNext) {
  return cabinetFlush(writer, askNext, nextCabinetFn, statusFn);
}

CabinetHandle MemoryCallbacks::openFn(const char* path, int flags, int, int* detail, void* context) {
  auto* self = static_cast<MemoryCallbacks*>(context);
  // The role comes from the flags alone: an exclusive open is taken as staging, any other as a
  // cabinet. Sources get their role in openInfoFn.
  FileRole role = (flags & openExclusive) ? roleStaging : roleCabinet;
  if (self->shouldFail(callOpen, role)) {
    faultDetailInto(self, detail);
    return -1;
  }
  bool exists = self->files.count(path) != 0;
  if ((flags & openExclusive) && exists) {
    *detail = 17;
    return -1;
  }
  if (!exists && !(flags & openCreate)) {
    *detail = 2;
    return -1;
  }
  MemoryFile& file = self->files[path];
  if (flags & openTruncate) file.bytes.clear();
  if (role == roleStaging) {
    // Staging files are created exclusively: each open makes a new one.
    self->stagingNames_.insert(path);
    // The peak is raised only when a new staging file exceeds it, and deleteFn lowers the live
    // count, so it records how many existed at once.
    if (++self->liveStaging_ > self->peakStaging_) self->peakStaging_ = self->liveStaging_;
  }
  CabinetHandle handle = self->nextHandle_++;
  self->open_[handle] = OpenFile{path, 0, role};
  successDetailInto(self, detail);
  return handle;
}

int MemoryCallbacks::readFn(CabinetHandle handle, void* buffer, uint32_t count, int* detail, void* context) {
  auto* self = static_cast<MemoryCallbacks*>(context);
  OpenFile* f = self->find(handle);
  // shouldFail stands first in the condition so that a call on an unknown handle is still counted.
  if (self->shouldFail(callRead, f ? f->role : roleNone) || !f) {
    faultDetailInto(self, detail);
    return -1;
  }
  const MemoryFile& file = self->files[f->path];
  const std::vector<uint8_t>& bytes = file.bytes;
  // zeroTail lets a file appear longer than the bytes held in memory. With 10 bytes held, a tail
  // of 100 and position 8, a read of 16 copies 2 bytes and fills 14 with zeros. At or past the end
  // the result is 0.
  uint64_t size = bytes.size() + file.zeroTail;
  uint64_t available = f->position < size ? size - f->position : 0;
  uint32_t n = static_cast<uint32_t>(available < count ? available : count);
  uint64_t held = f->position < bytes.size() ? bytes.size() - f->position : 0;
  uint32_t copied = static_cast<uint32_t>(held < n ? held : n);
  if (copied) std::memcpy(buffer, bytes.data() + f->position, copied);
  if (n > copied) std::memset(static_cast<uint8_t*>(buffer) + copied, 0, n - copied);
  f->position += n;
  successDetailInto(self, detail);
  return static_cast<int>(n);
}

int MemoryCallbacks::writeFn(CabinetHandle handle, const void* buffer, uint32_t count, int* detail, void* context) {
  auto* self = static_cast<MemoryCallbacks*>(context);
  OpenFile* f = self->find(handle);
  if (self->shouldFail(callWrite, f ? f->role : roleNone) || !f || f->role == roleSource) {
    faultDetailInto(self, detail);
    // Fails as a short write, 99 for a request of 100, so the writer has to compare the count and
    // not just look for a negative result. A count of 0 gives -1, since no shorter count exists.
    return count > 0 ? static_cast<int>(count) - 1 : -1;
  }
  std::vector<uint8_t>& bytes = self->files[f->path].bytes;
  // Grows the file only when the write passes its end, filling any gap left by a seek with zeros.
  // Writing inside the file overwrites bytes and keeps its size.
  if (bytes.size() < f->position + count) bytes.resize(f->position + count);
  if (count) std::memcpy(bytes.data() + f->position, buffer, count);
  f->position += count;
  if (f->role == roleCabinet) self->cabinetWrites.push_back(count);
  successDetailInto(self, detail);
  return static_cast<int>(count);
}

int MemoryCallbacks::closeFn(CabinetHandle handle, int* detail, void* context) {
  auto* self = static_cast<MemoryCallbacks*>(context);
  OpenFile* f = self->find(handle);
  // The role is read before the entry is erased, because f points into that entry.
  bool fail = self->shouldFail(callClose, f ? f->role : roleNone);
  // A failed close still gives the handle up, as on a real system.
  if (f) self->open_.erase(handle);
  if (fail || !f) {
    faultDetailInto(self, detail);
    return -1;
  }
  successDetailInto(self, detail);
  return 0;
}

int64_t MemoryCallbacks::seekFn(CabinetHandle handle, int64_t distance, int origin, int* detail, void* context) {
  auto* self = static_cast<MemoryCallbacks*>(context);
  OpenFile* f = self->find(handle);
  FileRole role = f ? f->role : roleNone;
  // Seeking a source from its end gets a role of its own, so a test can tell a failure to measure
  // the file from a failure to go back to its start.
  if (role == roleSource && origin == 2) role = roleSourceEnd;
  if (self->shouldFail(callSeek, role) || !f) {
    faultDetailInto(self, detail);
    return -1;
  }
  int64_t base = origin == 0 ? 0
                 : origin == 1 ? static_cast<int64_t>(f->position)
                               : static_cast<int64_t>(self->files[f->path].bytes.size() +
                                                      self->files[f->path].zeroTail);
  int64_t target = base + distance;
  if (target < 0 || origin < 0 || origin > 2) {
    *detail = 22;
    return -1;
  }
  // A target past the end is accepted: reads there return 0, and a write extends the file.
  f->position = static_cast<uint64_t>(target);
  successDetailInto(self, detail);
  return target;
}

int MemoryCallbacks::deleteFn(const char* path, int* detail, void* context) {
  auto* self = static_cast<MemoryCallbacks*>(context);
  // There is no handle here, so the role comes from the name: one that was ever opened as staging
  // counts as staging.
  FileRole role = self->stagingNames_.count(path) ? roleStaging : roleCabinet;
  if (self->shouldFail(callDelete, role)) {
    faultDetailInto(self, detail);
    return -1;
  }
  if (!self->files.erase(path)) {
    *detail = 2;
    return -1;
  }
  if (role == roleStaging) --self->liveStaging_;
  successDetailInto(self, detail);
  return 0;
}

int MemoryCallbacks::tempNameFn(char* buffer, int size, void* context) {
  auto* self = static_cast<MemoryCallbacks*>(context);
  if (self->shouldFail(callTempName, roleStaging)) return 0;
  // The counter moves only when a name is given, so names do not repeat within one object.
  std::snprintf(buffer, static_cast<size_t>(size), "tmp/stage%llu",
                static_cast<unsigned long long>(++self->nextTemp_));
  return 1;
}

int MemoryCallbacks::filePlacedFn(const CabinetParameters* cabinet, const char* name, uint32_t size, int continued,
                                  void* context) {
  auto* self = static_cast<MemoryCallbacks*>(context);
  if (self->shouldFail(callFilePlaced, roleNone)) return -1;
  self->placements.push_back(Placement{cabinet->cabinetName, name, size, continued});
  return 0;
}

int MemoryCallbacks::nextCabinetFn(CabinetParameters* next, uint32_t estimatedSize, void* context) {
  auto* self = static_cast<MemoryCallbacks*>(context);
  if (self->shouldFail(callNextCabinet, roleNone)) return -1;
  // The request is copied before the hook runs, so the record shows what the writer proposed and
  // not what the hook changed.
  self->nextRequests.push_back(*next);
  self->nextEstimates.push_back(estimatedSize);
  return self->onNextCabinet(next, estimatedSize);
}

int32_t MemoryCallbacks::statusFn(int type, uint32_t count1, uint32_t count2, void* context) {
  auto* self = static_cast<MemoryCallbacks*>(context);
  if (self->shouldFail(callStatus, roleNone)) return -1;
  self->statuses.push_back(Status{type, count1, count2});
  // The hook's result goes straight back to the writer, so a test can steer it from onStatus.
  return self->onStatus(type, count1, count2);
}

CabinetHandle MemoryCallbacks::openInfoFn(const char* path, uint16_t* date, uint16_t* time, uint16_t* attributes,
                                          int* detail, void* context) {
  auto* self = static_cast<MemoryCallbacks*>(context);
  if (self->shouldFail(callOpenInfo, roleSource)) {
    faultDetailInto(self, detail);
    return -1;
  }
  // Looks up any file in the map, not only those from addSource, so a finished cabinet can itself
  // be added as a source.
  auto it = self->files.find(path);
  if (it == self->files.end()) {
    *detail = 2;
    return -1;
  }
  *date = it->second.date;
  *time = it->second.time;
  *attributes = it->second.attributes;
  CabinetHandle handle = self->nextHandle_++;
  self->open_[handle] = OpenFile{path, 0, roleSource};
  successDetailInto(self, detail);
  return handle;
}
