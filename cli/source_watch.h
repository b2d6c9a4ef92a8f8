// Sources that change while build or cab reads them. Each source is looked
// at when it is opened (size and modification time) and again when its
// read ends; a file that grew, shrank or was rewritten meanwhile would be
// stored as a mix of old and new bytes under the old size, so its read
// fails instead and the run names it: "FILE changed while it was read", as
// tar reports it. The bytes of the sources read to their end add up to
// what the cabinet stores.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "cabinet/cabinet_writer.h"
#include "cli/file_callbacks.h"

class SourceWatch {
 public:
  // After openInfoFn opened `path` as `handle` (-1: it did not).
  void opened(CabinetHandle handle, const char* path);
  // After readFn read `got` of `asked` bytes through `handle`: false when
  // the read must fail because the source changed. Handles that are not
  // sources pass.
  bool read(CabinetHandle handle, int got, uint32_t asked);
  void closed(CabinetHandle handle);

  // The first source that changed, or empty.
  const std::string& changed() const { return changed_; }
  // The bytes of every source read to its end.
  uint64_t storedBytes() const { return stored_; }

 private:
  struct Source {
    std::string path;
    FileStamp atOpen;
    uint64_t read = 0;
    bool ended = false;  // read to its end, and found unchanged there
  };
  bool fail(const Source& source);
  std::map<CabinetHandle, Source> open_;
  std::string changed_;
  uint64_t stored_ = 0;
};
