// The transactional commit of `tolvex-cli extract` and its journal.
#include "cli/extract_commit.h"

namespace {

// Undoes the commit of parts[0 .. count): each new file back to its part
// name, each set-aside file back to its own name, last first. Returns the
// set-aside files that could not be restored (they keep their data).
std::string rollBack(PlacementFiles& target, Extraction& extraction, size_t count) {
  std::string stranded;
  std::string ignored;
  // The order matters when a name is listed twice. In the sequence keep.txt, fresh.txt, keep.txt,
  // the last part has set the first part's new file aside, so that file must return to keep.txt
  // before the first part can take it back and free the name for the user's file.
  for (size_t i = count; i-- > 0;) {
    PartFile& p = extraction.parts[i];
    if (p.placed && target.rename(p.folder, p.name, p.part, &ignored)) p.placed = false;
    if (p.aside.empty()) continue;
    // While the new file still holds the name, the old one cannot return, because rename never
    // replaces an entry. It then stays under its set-aside name and is reported.
    if (!p.placed && target.rename(p.folder, p.aside, p.name, &ignored)) {
      p.aside.clear();
    } else {
      stranded += "\n  " + target.shown(joinRelative(p.folder, p.name)) + " is kept as " +
                  target.shown(joinRelative(p.folder, p.aside));
    }
  }
  return stranded;
}

bool appendLine(PlacementFiles& target, char kind, const std::string& stem, const std::string& relative,
                std::string* problem) {
  char line[journalNameCapacity + 32];
  uint32_t n = journalLine(kind, stem.c_str(), relative.c_str(), line, sizeof line);
  if (n == 0) {
    *problem = "cannot record " + target.shown(relative) + " in the journal: its name is too long";
    return false;
  }
  // The line is not flushed here. The commit line is the one that asks for a flush.
  return target.appendJournal(std::string(line, n), false, problem);
}

// Recovery's view of the target, through PlacementFiles.
int journalKind(void* context, const char* relative) {
  // Links and other special entries share the code 3, so recovery sees both as something that is
  // neither file nor folder.
  switch (static_cast<PlacementFiles*>(context)->kind(relative)) {
    case entryMissing: return 0;
    case entryFile: return 1;
    case entryFolder: return 2;
    default: return 3;
  }
}

// Both paths must lie in the same folder, since `to` is cut where `from` is. For sub/2~tolvex-part
// and sub/a.txt the cut is 3, the folder is "sub" and both names start at 4; without a slash they
// start at 0.
bool journalRename(void* context, const char* from, const char* to) {
  std::string a = from, b = to, ignored;
  size_t cut = a.rfind('/');
  std::string folder = cut == std::string::npos ? std::string() : a.substr(0, cut);
  return static_cast<PlacementFiles*>(context)->rename(folder, a.substr(folder.empty() ? 0 : cut + 1),
                                                       b.substr(folder.empty() ? 0 : cut + 1), &ignored);
}

bool journalRemove(void* context, const char* relative) { return static_cast<PlacementFiles*>(context)->remove(relative); }

bool journalRemoveFolder(void* context, const char* relative) {
  return static_cast<PlacementFiles*>(context)->removeFolder(relative);
}

}  // namespace

std::string asideName(const std::string& part) {
  // sizeof counts the closing zero of the suffix, hence the minus one.
  size_t n = sizeof journalPartSuffix - 1;
  std::string stem = part.size() > n ? part.substr(0, part.size() - n) : part;
  return stem + journalAsideSuffix;
}

bool startJournal(PlacementFiles& target, std::string* problem) {
  return target.createJournal(problem) && target.appendJournal(journalHeaderLine, false, problem);
}

// Call this before the folder is made: a kill in between then leaves a line for a folder that does
// not exist, rather than a folder nobody recorded.
bool journalFolder(PlacementFiles& target, const std::string& folder, std::string* problem) {
  return appendLine(target, 'd', "", folder, problem);
}

bool journalPart(PlacementFiles& target, const std::string& stem, const std::string& relative, std::string* problem) {
  return appendLine(target, 'p', stem, relative, problem);
}

bool commitExtraction(PlacementFiles& target, Extraction& extraction, std::string* problem) {
  // Nothing moves unless every file can go where it belongs.
  for (const PartFile& p : extraction.parts) {
    std::string final = joinRelative(p.folder, p.name);
    // Only a folder stops the commit; whatever else has the name is set aside in the loop below.
    if (target.kind(final) == entryFolder) {
      *problem = "cannot write " + target.shown(final) + ": a folder of that name is in the way";
      return false;
    }
  }
  // From here on a killed extraction is finished by the next one.
  if (!target.appendJournal(journalCommitLine, true, problem)) return false;
  // The commit line has been flushed by now, so no rename can reach the disk ahead of the record
  // that explains it.
  for (size_t i = 0; i < extraction.parts.size(); ++i) {
    PartFile& p = extraction.parts[i];
    bool ok = true;
    // A name listed twice finds its first version here and sets it aside
    // like any other file: the last one listed stays.
    if (target.kind(joinRelative(p.folder, p.name)) != entryMissing) {
      ok = target.rename(p.folder, p.name, asideName(p.part), problem);
      // Recorded only after the rename worked, because rollBack takes a non-empty `aside` as a
      // file it has to put back.
      if (ok) p.aside = asideName(p.part);
    }
    if (ok) ok = target.rename(p.folder, p.part, p.name, problem);
    if (!ok) {
      // The count i + 1 passed below includes this part: its old file may already be set aside
      // although its new one never got its name.
      p.placed = false;
      *problem += rollBack(target, extraction, i + 1);
      return false;
    }
    p.placed = true;
  }
  problem->clear();
  // Deleting starts only now that every part is placed, since until then rollBack may need any of
  // these files. A failed deletion is reported but does not fail the commit.
  for (PartFile& p : extraction.parts) {
    if (p.aside.empty()) continue;
    if (target.remove(joinRelative(p.folder, p.aside)))
      p.aside.clear();
    else
      *problem += "\n  the replaced file " + target.shown(joinRelative(p.folder, p.aside)) + " could not be removed";
  }
  // Removed last, so that a kill among the deletions still leaves a journal with its commit line
  // to finish from.
  target.removeJournal();
  return true;
}

void discardExtraction(PlacementFiles& target, Extraction& extraction) {
  for (const PartFile& p : extraction.parts) {
    // A part still marked as placed after a failed roll back no longer exists under its part name,
    // so there is nothing to remove.
    if (!p.placed) target.remove(joinRelative(p.folder, p.part));
  }
  // Folders were listed parent first, so walking backwards empties each parent before its own
  // turn.
  for (auto it = extraction.folders.rbegin(); it != extraction.folders.rend(); ++it) target.removeFolder(*it);
  extraction.parts.clear();
  extraction.folders.clear();
  target.removeJournal();
}

RecoveryResult recoverTarget(PlacementFiles& target, std::string* message) {
  std::string text;
  message->clear();
  JournalPresence found = target.readJournal(&text, message);
  if (found == journalAbsent) return recoveryNone;
  if (found == journalUnreadable) return recoveryFailed;
  JournalFiles files{&target, journalKind, journalRename, journalRemove, journalRemoveFolder};
  // Read only in the journalStuck case, to name the entry where recovery stopped.
  char failed[journalNameCapacity];
  JournalOutcome outcome = recoverJournal(text.data(), static_cast<uint32_t>(text.size()), files, failed);
  std::string journal = target.shown(journalName);
  switch (outcome) {
    case journalFinished:
    case journalUndone:
      target.removeJournal();
      *message = outcome == journalFinished
                     ? "an extraction into " + target.shown("") + " had been interrupted while its files took their "
                       "names; it is now finished"
                     : "an extraction into " + target.shown("") + " had been interrupted; the files it had written "
                       "are removed";
      return outcome == journalFinished ? recoveryFinished : recoveryUndone;
    case journalStuck:
      *message = "an interrupted extraction into " + target.shown("") + " cannot be finished at " +
                 target.shown(failed) + "; its journal " + journal + " is kept for another try";
      return recoveryFailed;
    case journalDamaged:
      break;
  }
  *message = journal + " is not a journal this program wrote, so nothing was changed; look at the folder, then remove it";
  return recoveryFailed;
}
