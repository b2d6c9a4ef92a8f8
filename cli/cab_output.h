// The cabinets a run writes: each is written as a staged file of a fresh
// name beside its final one (staged_files.h) and put in place only when the
// whole run succeeded, so a failed or stopped run leaves neither a partial
// cabinet nor a damaged old one, and no file of the user's is overwritten
// or removed on the way. Further cabinets of a set are named OUT2.cab,
// OUT3.cab, ...
#pragma once

#include <string>
#include <vector>

#include "cabinet/cabinet_writer.h"

struct CabOutput {
  std::string folder;     // with its trailing separator, or empty
  std::string stem;       // OUT of OUT.cab
  std::string extension;  // ".cab" of OUT.cab, or empty
  bool force = false;     // existing regular files of the final names are replaced
  bool privateCabinets = false;  // readable by the owner only (a cabinet that never becomes an output)
  struct Written {
    std::string finalPath;
    std::string temporaryPath;
  };
  std::vector<Written> written;
  std::string lastCabinet;  // the cabinet opened last, for messages
};

// Splits the -o path; false when it names no file.
bool setUpCabOutput(CabOutput& output, const std::string& path);
// The name of cabinet `number` of the set (1 is the -o name itself).
std::string cabinetFileName(const CabOutput& output, int number);

// openFn and deleteFn for the writer (context: the CabOutput): a cabinet
// goes to a fresh staged file in the output's folder; the writer's staging
// files are created exclusively under the names it chose; other files go
// to the platform callbacks unchanged.
CabinetHandle cabOutputOpen(const char* path, int flags, int permission, int* detail, void* context);
int cabOutputDelete(const char* path, int* detail, void* context);

// Moves every cabinet to its final name, each name checked first as the -o
// name is (output_path.h); prints what failed as "tolvex-cli VERB: ...".
bool commitCabOutput(CabOutput& output, const char* verb);
// Removes every cabinet of the run.
void discardCabOutput(CabOutput& output);
