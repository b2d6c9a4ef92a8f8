// The names cab and build store, checked before anything is written with
// the rule the extractor and extract apply (unpack/safe_name.h), part by
// part, and for names that Windows would take as one.
#pragma once

#include <vector>

#include "cabinet/cabinet_writer.h"  // maxCabinetFiles
#include "cli/source_tree.h"

// Checks every stored name of `files`: each part safe to write on Windows
// (no '\' inside a name either), the whole at most 255 bytes, and no two
// names equal as Windows compares them (ignoring case), nor a file where
// another file's folder is. A name that is not valid UTF-8 (possible
// natively) is read in `codePage` and then stored as those bytes, not
// marked as UTF-8 (SourceFile.storedIsUtf8 false). Prints every problem,
// naming the file and the reason, and returns false when there is one.
// `equalNamesAllowed`: the files of a job file, which the wizard stores
// under their bare names even when two are equal (a warning says so).
bool checkStoredNames(std::vector<SourceFile>& files, unsigned codePage, const char* verb,
                      bool equalNamesAllowed = false);

// The stored name as the cabinet holds it: '\' between folders.
std::string cabinetName(const SourceFile& file);
