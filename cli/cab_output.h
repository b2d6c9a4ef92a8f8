// The cabinets a cab run writes: each is written under a temporary name
// beside its final one and put in place only when the whole run succeeded,
// so a failed run leaves neither a partial cabinet nor a damaged old one.
// Further cabinets of a set are named OUT2.cab, OUT3.cab, ...
#pragma once

#include <string>
#include <vector>

#include "cabinet/cabinet_writer.h"

struct CabOutput {
  std::string folder;     // with its trailing separator, or empty
  std::string stem;       // OUT of OUT.cab
  std::string extension;  // ".cab" of OUT.cab, or empty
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

// openFn and deleteFn for the writer (context: the CabOutput): cabinet
// files are redirected to their temporary names; staging files go to the
// platform callbacks unchanged.
CabinetHandle cabOutputOpen(const char* path, int flags, int permission, int* detail, void* context);
int cabOutputDelete(const char* path, int* detail, void* context);

// Moves every cabinet to its final name; on failure names the one that
// failed in *failedPath.
bool commitCabOutput(CabOutput& output, std::string* failedPath, int* detail);
// Removes every temporary cabinet.
void discardCabOutput(CabOutput& output);
