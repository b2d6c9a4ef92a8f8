// What `tolvex-cli build` builds: the job record, its files and the run's
// options, from a history file and/or the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/compression_options.h"
#include "cli/resource_options.h"
#include "package/package_job.h"

struct BuildRequest {
  PackageJob job{};
  std::vector<std::string> files;
  std::string output;  // the package to write
  std::string password;
  bool encrypt = false;
  bool force = false;
  bool seedGiven = false;
  uint32_t seed = 0;
  // From SOURCE_DATE_EPOCH: file times later than this MS-DOS date (high 16
  // bits) and time are stored as it; 0 keeps every time as it is.
  uint32_t latestFileTime = 0;
  unsigned jobs = 1;  // folders of the cabinet, compressed at once
  int threads = -1;  // the LZX compressor's finder threads (-1: its default)
  FileOrder order = orderGiven;
  ResourceOptions resources;  // the package's icon, version and execution level
};

// Parses the build verb's arguments (argv[0] is the verb) into `request`,
// reading a history file when one is named, the password from stdin or
// the environment when asked, and SOURCE_DATE_EPOCH when it is set. Returns -1 when the build should run, else
// the exit code (0 after --help, 2 for bad arguments, 1 for a file that
// cannot be read); the message is already printed.
int parseBuildRequest(int argc, char** argv, BuildRequest& request);

extern const char buildHelpText[];
