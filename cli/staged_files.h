// The files build and cab stage on the way to their outputs: the cabinet
// writer's staging files, the cabinets of a run, the package before its
// rename. Each is created exclusively under a fresh name (never an existing
// file, never through a link) and listed here until the run removes it or
// renames it into place. So the run only ever removes or renames files it
// made itself, and a signal that ends it (signal_cleanup.h) finds them all.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cabinet/cabinet_writer.h"

// Creates exactly `path` (a name the writer took from its tempNameFn),
// readable by its owner only.
CabinetHandle createStagedFileAt(const char* path, int* detail);
// Creates a file under a fresh name in `folder` (empty, or ending in its
// separator) and says which in *path. A private one is readable by its
// owner only; else it gets the permissions of a new output.
CabinetHandle createStagedFileIn(const std::string& folder, bool privateFile, std::string* path, int* detail);
bool isStagedFile(const char* path);
// Removes a staged file and forgets it. A path that is not staged is left
// alone: false, with *detail 0.
bool removeStagedFile(const char* path, int* detail);

// Puts staged files in place, in order, under one hold of the list, so that
// a signal meanwhile finds each file either staged or in place. Stops at
// the first rename that fails (*failed: its index).
struct StagedMove {
  std::string from;
  std::string to;
};
bool renameStagedFiles(const std::vector<StagedMove>& moves, size_t* failed, int* detail);

// The signal's clean-up: removes every staged file and keeps the list held
// for good, so that no thread stages, removes or renames a file after it.
// Only the platform's signal handling calls it, just before the process
// ends.
void removeAllStagedFilesAndHold();
