// Temporary names for the cabinets of a run, and their final placement.
#include "cli/cab_output.h"

#include <cstdio>
#include <cstring>

#include "cli/file_callbacks.h"
#include "common/path.h"

// Splits the output path into folder, stem and extension, builds the numbered cabinet names from
// them, and redirects the writer's cabinet opens and deletes to temporary names ending in ".part".
// The written list ties the functions together: an open adds to it, a delete takes an entry out,
// and a successful commit or a discard empties it. setUpCabOutput has to run first. A leading dot
// does not start an extension, so ".cab" gives the stem ".cab" and an empty extension.
bool setUpCabOutput(CabOutput& output, const std::string& path) {
  const char* name = fileNamePart(path.c_str());
  if (!*name) return false;
  output.folder = path.substr(0, static_cast<size_t>(name - path.c_str()));
  std::string file = name;
  size_t dot = file.rfind('.');
  if (dot == std::string::npos || dot == 0) dot = file.size();
  output.stem = file.substr(0, dot);
  output.extension = file.substr(dot);
  return true;
}

std::string cabinetFileName(const CabOutput& output, int number) {
  if (number <= 1) return output.stem + output.extension;
  return output.stem + std::to_string(number) + output.extension;
}

CabinetHandle cabOutputOpen(const char* path, int flags, int permission, int* detail, void* context) {
  auto* output = static_cast<CabOutput*>(context);
  if (flags != openCabinetFlags) return cliOpenFn(path, flags, permission, detail, nullptr);
  output->lastCabinet = path;
  std::string temporary = std::string(path) + ".part";
  CabinetHandle handle = cliOpenFn(temporary.c_str(), flags, permission, detail, nullptr);
  if (handle != -1) {
    bool known = false;
    // A path opened a second time must not be listed twice: commitCabOutput would move the
    // temporary once and then fail to find it.
    for (const CabOutput::Written& w : output->written) known |= w.finalPath == path;
    if (!known) output->written.push_back(CabOutput::Written{path, temporary});
  }
  return handle;
}

int cabOutputDelete(const char* path, int* detail, void* context) {
  auto* output = static_cast<CabOutput*>(context);
  for (size_t i = 0; i < output->written.size(); ++i) {
    if (output->written[i].finalPath == path) {
      // Copied first, because the erase destroys the entry that holds the name.
      std::string temporary = output->written[i].temporaryPath;
      output->written.erase(output->written.begin() + static_cast<long>(i));
      return cliDeleteFn(temporary.c_str(), detail, nullptr);
    }
  }
  return cliDeleteFn(path, detail, nullptr);
}

// A failed rename leaves the list as it is, so discardCabOutput can still go through the
// temporaries.
bool commitCabOutput(CabOutput& output, std::string* failedPath, int* detail) {
  for (const CabOutput::Written& w : output.written) {
    if (!cliRename(w.temporaryPath.c_str(), w.finalPath.c_str(), detail)) {
      *failedPath = w.finalPath;
      return false;
    }
  }
  output.written.clear();
  return true;
}

void discardCabOutput(CabOutput& output) {
  for (const CabOutput::Written& w : output.written) {
    int ignored = 0;
    cliDeleteFn(w.temporaryPath.c_str(), &ignored, nullptr);
  }
  output.written.clear();
}
