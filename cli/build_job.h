// What `tolvex-cli build` builds: the job record, its files and the run's
// options, from a history file and/or the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/compression_options.h"
#include "cli/progress_line.h"
#include "cli/resource_options.h"
#include "cli/source_tree.h"
#include "cli/text_convert.h"
#include "package/package_job.h"

struct BuildRequest {
  PackageJob job{};
  std::vector<SourceFile> files;
  bool fromJob = false;  // the files come from a job file: stored under their bare names, as the wizard stores them
  TreeOptions tree;
  unsigned codePage = defaultCodePage;  // of the package's texts, and of names that are not UTF-8
  std::string output;  // the package to write
  std::string password;
  bool encrypt = false;
  bool force = false;
  bool seedGiven = false;
  uint32_t seed = 0;
  // SOURCE_DATE_EPOCH, -1 when unset: file times are then stored in UTC,
  // none later than it.
  int64_t sourceDateEpoch = -1;
  unsigned jobs = 1;  // folders of the cabinet, compressed at once
  int threads = -1;  // the LZX compressor's finder threads (-1: its default)
  FileOrder order = orderGiven;
  ProgressChoice progress = progressAuto;
  ResourceOptions resources;  // the package's icon, version and execution level
};

// Parses the build verb's arguments (argv[0] is the verb) into `request`,
// reading a history file when one is named, gathering the files and
// folders named, the password from stdin or the environment when asked,
// and SOURCE_DATE_EPOCH when it is set. Returns -1 when the build should
// run, else the exit code (0 after --help or --version, 2 for bad
// arguments, 1 for a file that cannot be read, 3 for a password source
// that gives none); the message is already printed.
int parseBuildRequest(int argc, char** argv, BuildRequest& request);

extern const char buildHelpText[];

// The MS-DOS date (high 16 bits) and time of `seconds` since 1970 in UTC,
// cut to the years MS-DOS dates can hold.
uint32_t dosStampUtc(int64_t seconds);
