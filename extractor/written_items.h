// The files and folders the extractor wrote, in order, so that a failed or
// cancelled extraction, and removal after the command, take away exactly
// what it made and nothing else.
//
// Files are written under a short part name of their own in their folder
// and take their names only once every file is written. That commit is
// one transaction: every target is checked first (a folder where a file
// must go fails it with nothing changed), each file already there is set
// aside under a temporary name before its new version takes its place,
// every set-aside file is put back if any step fails, and the set-aside
// files are deleted only once all new files are in place. So a failed
// extraction never costs the user a file.
#pragma once

#include <windows.h>

#include <stdint.h>

struct WrittenItem;

struct WrittenItems {
  WrittenItem* last;
  uint32_t names;  // temporary names made so far
  // The journal (unpack/commit_journal.h) while one is kept, and the
  // target's path ("\\?\" form, ending in '\\'), which names in it are
  // relative to.
  HANDLE journal;
  const wchar_t* root;
};

// Suffixes of the extractor's temporary names (those of commit_journal.h).
constexpr wchar_t partSuffix[] = L"~tolvex-part";
constexpr wchar_t asideSuffix[] = L"~tolvex-old";

// Starts the journal in the target folder `root` (its "\\?\" form,
// ending in '\\'):
// created anew and not shared, so that no other extraction can take it.
bool startJournal(WrittenItems* items, const wchar_t* root);
// Records, while the journal is kept, the folder `path` about to be made.
bool journalFolder(WrittenItems* items, const wchar_t* path);
// Closes and deletes the journal.
void endJournal(WrittenItems* items);

// Finishes or undoes an extraction into `root` (as above) that was killed, as its
// journal records. False (the system's error set, `failed` naming what
// failed, pathCapacity characters) when that cannot be done or another
// extraction is running there: the journal then stays.
bool recoverTarget(const wchar_t* root, wchar_t* failed);

// Test builds stop the process dead at the step that TOLVEX_KILL_AT
// names, counting every step that changes the target; release builds
// have no such step.
#ifdef TOLVEX_KILL_SEAM
void killSeam();
#else
inline void killSeam() {}
#endif

// Remembers a folder it made; false when there is no memory (the caller
// then stops, so that nothing is written that could not be removed).
bool rememberItem(WrittenItems* items, const wchar_t* path, bool folder);

// Creates a new part file for the file `finalPath` (a fresh short name in
// the same folder, created exclusively) and remembers both names. Its path
// goes into `partPath` (pathCapacity characters). INVALID_HANDLE_VALUE,
// with the system's error set, when it cannot.
HANDLE createPartFile(WrittenItems* items, const wchar_t* finalPath, wchar_t* partPath);

// Deletes the remembered files (part files not committed, committed files
// under their own names) and the journal, then removes the remembered
// folders, last made first (a folder that is not empty stays). Forgets
// everything.
void removeItems(WrittenItems* items);

// Commits the part files as described above, recording the commit in
// the journal first. False, with the system's
// error set and the path concerned in `failed` (pathCapacity characters),
// when it could not; then every file is back as it was.
bool commitFiles(WrittenItems* items, wchar_t* failed);

// Forgets everything without deleting.
void forgetItems(WrittenItems* items);
