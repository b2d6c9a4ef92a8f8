// In-memory callbacks for the cabinet writer, for tests of every module that
// writes cabinets: a small file system (sources, staging files, cabinets),
// a counting allocator, logs of the notifications, and fault injection that
// makes the k-th call of any one callback fail.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cabinet/cabinet_writer.h"

enum CallbackKind {
  callAlloc,
  callOpen,
  callRead,
  callWrite,
  callClose,
  callSeek,
  callDelete,
  callTempName,
  callFilePlaced,
  callNextCabinet,
  callStatus,
  callOpenInfo,
  callKindCount,
};
const char* callbackKindName(CallbackKind kind);

// What a failing call touched. roleSourceEnd: a seek to a source's end,
// which the writer makes to learn the source's size.
enum FileRole { roleNone, roleSource, roleStaging, roleCabinet, roleSourceEnd };

// The allocator the writer is given: zero-filled blocks, counted. Blocks
// are counted globally because the allocation callbacks take no context.
void* countingAlloc(uint32_t size);
void countingFree(void* block);
int64_t liveAllocations();

struct MemoryFile {
  std::vector<uint8_t> bytes;
  uint64_t zeroTail = 0;  // a source of this many zero bytes more, never held
  uint16_t date = 0, time = 0, attributes = 0;
};

class MemoryCallbacks {
 public:
  MemoryCallbacks();
  ~MemoryCallbacks();
  MemoryCallbacks(const MemoryCallbacks&) = delete;
  MemoryCallbacks& operator=(const MemoryCallbacks&) = delete;

  // Every file by path: sources added by the test, staging files while they
  // exist, and the cabinets written.
  std::map<std::string, MemoryFile> files;
  void addSource(const std::string& path, std::vector<uint8_t> bytes, uint16_t date = 0x5A21,
                 uint16_t time = 0x6C3D, uint16_t attributes = attributeArchive);

  // Fault injection: from the k-th call (counting from 1) of `kind` on,
  // `times` calls fail (failAlways: every one). Allocation faults count the
  // calls this object's writers make.
  static constexpr uint64_t failAlways = ~0ull;
  void failCall(CallbackKind kind, uint64_t k, uint64_t times = 1);
  uint64_t calls[callKindCount] = {};
  bool faultHit = false;
  FileRole faultRole = roleNone;
  int phase = 0;       // set by the test; copied into faultPhase when a fault hits
  int faultPhase = 0;
  // Faults that give no detail, while every call that succeeds writes 77
  // into its detail argument: a failure must then report detail 0.
  bool silentFaults = false;

  // Notifications seen.
  struct Placement {
    std::string cabinet;
    std::string name;
    uint32_t size;
    int continued;
  };
  std::vector<Placement> placements;
  std::vector<CabinetParameters> nextRequests;  // as handed in, before changes
  std::vector<uint32_t> nextEstimates;
  struct Status {
    int type;
    uint32_t count1, count2;
  };
  std::vector<Status> statuses;
  std::vector<uint32_t> cabinetWrites;  // sizes of the writes to cabinet files, in order

  // Behaviour. The default next-cabinet hook names cabinet n "cabN.cab";
  // the default status hook returns 0.
  std::function<int(CabinetParameters* next, uint32_t estimate)> onNextCabinet;
  std::function<int32_t(int type, uint32_t count1, uint32_t count2)> onStatus;

  // Bookkeeping for leak checks.
  size_t openHandleCount() const { return open_.size(); }
  std::vector<std::string> stagingFilesLeft() const;
  const std::set<std::string>& stagingNamesUsed() const { return stagingNames_; }
  uint32_t peakStagingFiles() const { return peakStaging_; }

  // The writer with these callbacks.
  CabinetWriter* create(const CabinetParameters& parameters, CabinetError* error);
  int add(CabinetWriter* writer, const std::string& sourcePath, const std::string& nameInCabinet,
          CompressionType type, int execute = 0);
  int flush(CabinetWriter* writer, int askNext);

  // The callbacks themselves, for callers that drive cabinetCreate directly
  // (context: this object).
  static CabinetHandle openFn(const char* path, int flags, int permission, int* detail, void* context);
  static int readFn(CabinetHandle handle, void* buffer, uint32_t count, int* detail, void* context);
  static int writeFn(CabinetHandle handle, const void* buffer, uint32_t count, int* detail, void* context);
  static int closeFn(CabinetHandle handle, int* detail, void* context);
  static int64_t seekFn(CabinetHandle handle, int64_t distance, int origin, int* detail, void* context);
  static int deleteFn(const char* path, int* detail, void* context);
  static int tempNameFn(char* buffer, int size, void* context);
  static int filePlacedFn(const CabinetParameters* cabinet, const char* name, uint32_t size, int continued,
                          void* context);
  static int nextCabinetFn(CabinetParameters* next, uint32_t estimatedSize, void* context);
  static int32_t statusFn(int type, uint32_t count1, uint32_t count2, void* context);
  static CabinetHandle openInfoFn(const char* path, uint16_t* date, uint16_t* time, uint16_t* attributes,
                                  int* detail, void* context);

  // Used by countingAlloc.
  bool shouldFail(CallbackKind kind, FileRole role);

 private:
  struct OpenFile {
    std::string path;
    uint64_t position = 0;
    FileRole role = roleNone;
  };
  std::map<CabinetHandle, OpenFile> open_;
  std::set<std::string> stagingNames_;
  CabinetHandle nextHandle_ = 100;
  uint64_t nextTemp_ = 0;
  uint32_t peakStaging_ = 0;
  uint32_t liveStaging_ = 0;
  CallbackKind failKind_ = callKindCount;
  uint64_t failAt_ = 0;
  uint64_t failTimes_ = 0;
  OpenFile* find(CabinetHandle handle);
};

// Cabinet parameters with every field zero but the name of the first
// cabinet ("cab1.cab", cabinet number 1).
CabinetParameters defaultParameters();
