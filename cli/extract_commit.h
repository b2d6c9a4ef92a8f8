// How `tolvex-cli extract` puts its files in place so that a failure never
// costs the user a file. Every file is first written under a short part
// name of its own in its folder. Once all are written, every target is
// checked (a folder where a file must go fails the whole extraction with
// nothing changed); then each file that is already there is set aside
// under a temporary name and its new version takes its place. If any step
// fails, every new file goes back to its part name and every set-aside
// file back to its own name; the set-aside files are deleted only once
// all new files are in place.
#pragma once

#include <string>
#include <vector>

#include "cli/extract_files.h"

// Suffixes of the extraction's own temporary names; a stored name that
// ends in either is refused.
constexpr char partSuffix[] = "~tolvex-part";
constexpr char asideSuffix[] = "~tolvex-old";

struct PartFile {
  std::string folder;  // relative to the target, "" for the target itself
  std::string part;    // the part file's name in that folder
  std::string name;    // the name it takes
  std::string aside;   // what was at `name` before, set aside (empty: nothing)
  bool placed = false;
};

struct Extraction {
  std::vector<std::string> folders;  // folders made below the target, in the order made
  std::vector<PartFile> parts;       // in the order written
};

// Gives every part file its name as described above. On failure *problem
// says why and everything is as before the call (the part files remain,
// for discardExtraction); set-aside files that could not be put back are
// named in *problem rather than lost. On success *problem lists the
// set-aside files that could not be deleted (empty when there are none).
bool commitExtraction(PlacementFiles& target, Extraction& extraction, std::string* problem);

// Removes the part files and the folders made, last made first.
void discardExtraction(PlacementFiles& target, Extraction& extraction);
