// Staged cabinets for a run, and their final placement.
#include "cli/cab_output.h"

#include <cstdio>
#include <cstring>

#include "cli/file_callbacks.h"
#include "cli/output_path.h"
#include "cli/staged_files.h"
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
  if (flags == openStagingFlags) return createStagedFileAt(path, detail);
  if (flags != openCabinetFlags) return cliOpenFn(path, flags, permission, detail, nullptr);
  output->lastCabinet = path;
  // A cabinet written again under the same name starts over in a new file.
  cabOutputDelete(path, detail, context);
  std::string temporary;
  CabinetHandle handle = createStagedFileIn(output->folder, output->privateCabinets, &temporary, detail);
  if (handle != -1) output->written.push_back(CabOutput::Written{path, temporary});
  return handle;
}

int cabOutputDelete(const char* path, int* detail, void* context) {
  auto* output = static_cast<CabOutput*>(context);
  for (size_t i = 0; i < output->written.size(); ++i) {
    if (output->written[i].finalPath == path) {
      std::string temporary = output->written[i].temporaryPath;
      output->written.erase(output->written.begin() + static_cast<long>(i));
      return removeStagedFile(temporary.c_str(), detail) ? 0 : -1;
    }
  }
  // Only files of the run are removed: the writer's staging files.
  return removeStagedFile(path, detail) ? 0 : -1;
}

bool commitCabOutput(CabOutput& output, const char* verb) {
  std::vector<StagedMove> moves;
  for (const CabOutput::Written& w : output.written) {
    if (!outputMayBeWritten(verb, w.finalPath.c_str(), output.force)) return false;
    moves.push_back(StagedMove{w.temporaryPath, w.finalPath});
  }
  size_t failed = 0;
  int detail = 0;
  if (!renameStagedFiles(moves, &failed, &detail)) {
    std::fprintf(stderr, "tolvex-cli %s: cannot create '%s': %s\n", verb, moves[failed].to.c_str(),
                 cliErrorText(detail).c_str());
    output.written.erase(output.written.begin(), output.written.begin() + static_cast<long>(failed));
    return false;
  }
  output.written.clear();
  return true;
}

void discardCabOutput(CabOutput& output) {
  for (const CabOutput::Written& w : output.written) {
    int ignored = 0;
    removeStagedFile(w.temporaryPath.c_str(), &ignored);
  }
  output.written.clear();
}
