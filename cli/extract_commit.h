// How `tolvex-cli extract` puts its files in place so that a failure never
// costs the user a file. Every file is first written under a short part
// name of its own in its folder. Once all are written, every target is
// checked (a folder where a file must go fails the whole extraction with
// nothing changed); then each file that is already there is set aside
// under a temporary name and its new version takes its place. If any step
// fails, every new file goes back to its part name and every set-aside
// file back to its own name; the set-aside files are deleted only once
// all new files are in place.
//
// A journal in the target (unpack/commit_journal.h) records the folders
// and part files as they are made and the start of the commit, so that an
// extraction killed at any point is finished or undone by the next one
// into that folder, or by `extract --recover`.
#pragma once

#include <string>
#include <vector>

#include "cli/extract_files.h"
#include "unpack/commit_journal.h"

struct PartFile {
  std::string folder;  // relative to the target, "" for the target itself
  std::string part;    // the part file's name in that folder: stem and journalPartSuffix
  std::string name;    // the name it takes
  std::string aside;   // what was at `name` before, set aside (empty: nothing)
  bool placed = false;
};

struct Extraction {
  std::vector<std::string> folders;  // folders made below the target, in the order made
  std::vector<PartFile> parts;       // in the order written
};

// The set-aside name of a part file: its stem with journalAsideSuffix.
std::string asideName(const std::string& part);

// Starts the journal (none may be there: recoverTarget comes first).
bool startJournal(PlacementFiles& target, std::string* problem);
// Records a folder about to be made, and a part file about to be created
// for the file `relative` (its stem: the part name without its suffix).
bool journalFolder(PlacementFiles& target, const std::string& folder, std::string* problem);
bool journalPart(PlacementFiles& target, const std::string& stem, const std::string& relative, std::string* problem);

// Gives every part file its name as described above, after recording the
// commit in the journal. On failure *problem says why and everything is
// as before the call (the part files remain, for discardExtraction);
// set-aside files that could not be put back are named in *problem
// rather than lost. On success the journal is gone and *problem lists
// the set-aside files that could not be deleted (empty when there are none).
bool commitExtraction(PlacementFiles& target, Extraction& extraction, std::string* problem);

// Removes the part files, the folders made, last made first, and the journal.
void discardExtraction(PlacementFiles& target, Extraction& extraction);

enum RecoveryResult { recoveryNone, recoveryFinished, recoveryUndone, recoveryFailed };

// Finishes or undoes an extraction into the target that was killed (its
// journal is still there). *message says what was done, or why nothing
// could be; recoveryFailed leaves the journal for another try.
RecoveryResult recoverTarget(PlacementFiles& target, std::string* message);
