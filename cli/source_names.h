// Which source file a handle of the cabinet writer belongs to, for the
// messages of cab and build: with --jobs the sources are opened and read
// out of order, so a failure names the file whose handle failed.
#pragma once

#include <map>
#include <string>

#include "cabinet/cabinet_writer.h"

// The names are copied: with --jobs the writer hands over its own copies
// of the paths, which it releases once their folder is placed.
struct SourceNames {
  std::map<CabinetHandle, std::string> open;
  std::string last;    // the source opened last
  std::string failed;  // the first source that could not be opened or read

  void opened(CabinetHandle handle, const char* path) {
    last = path;
    if (handle != -1) open[handle] = path;
    else if (failed.empty()) failed = path;
  }
  void readFailed(CabinetHandle handle) {
    auto it = open.find(handle);
    if (it != open.end() && failed.empty()) failed = it->second;
  }
  // The file a failure of a source names.
  std::string culprit() const {
    return !failed.empty() ? failed : !last.empty() ? last : std::string("a source file");
  }
  void closed(CabinetHandle handle) { open.erase(handle); }
};
