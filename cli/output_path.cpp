#include "cli/output_path.h"

#include <cstdio>

#include "cli/file_callbacks.h"

bool outputMayBeWritten(const char* verb, const char* path, bool force) {
  const char* what = nullptr;
  switch (cliPathKind(path)) {
    case pathMissing:
      return true;
    case pathRegular:
      if (force) return true;
      std::fprintf(stderr, "tolvex-cli %s: '%s' exists; give --force to replace it\n", verb, path);
      return false;
    case pathFolder:
      what = "a folder";
      break;
    case pathLink:
      what = "a link";
      break;
    case pathDevice:
      what = "a device";
      break;
    case pathFifo:
      what = "a FIFO";
      break;
    case pathOther:
      break;
  }
  if (what) {
    std::fprintf(stderr, "tolvex-cli %s: '%s' is %s, not a regular file; it is left as it is\n", verb, path, what);
  } else {
    std::fprintf(stderr, "tolvex-cli %s: '%s' is not a regular file; it is left as it is\n", verb, path);
  }
  return false;
}
