// Fuzz target: the history file parser must refuse or accept any bytes
// without reading outside them, and hand out terminated paths only.
#include <cstring>

#include "history/history_file.h"

namespace {
void touch(void* context, const char* path) {
  *static_cast<size_t*>(context) += std::strlen(path);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PackageJob job;
  size_t total = 0;
  if (parseHistoryImage(data, size, &job, touch, &total)) {
    total += std::strlen(job.packageFile) + std::strlen(job.password) + std::strlen(job.infoText) +
             std::strlen(job.command);
  }
  return total == static_cast<size_t>(-1);
}
