// The transactional commit of `tolvex-cli extract`.
#include "cli/extract_commit.h"

namespace {

// Undoes the commit of parts[0 .. count): each new file back to its part
// name, each set-aside file back to its own name, last first. Returns the
// set-aside files that could not be restored (they keep their data).
std::string rollBack(PlacementFiles& target, Extraction& extraction, size_t count) {
  std::string stranded;
  std::string ignored;
  for (size_t i = count; i-- > 0;) {
    PartFile& p = extraction.parts[i];
    if (p.placed && target.rename(p.folder, p.name, p.part, &ignored)) p.placed = false;
    if (p.aside.empty()) continue;
    if (!p.placed && target.rename(p.folder, p.aside, p.name, &ignored)) {
      p.aside.clear();
    } else {
      stranded += "\n  " + target.shown(joinRelative(p.folder, p.name)) + " is kept as " +
                  target.shown(joinRelative(p.folder, p.aside));
    }
  }
  return stranded;
}

}  // namespace

bool commitExtraction(PlacementFiles& target, Extraction& extraction, std::string* problem) {
  // Nothing moves unless every file can go where it belongs.
  for (const PartFile& p : extraction.parts) {
    std::string final = joinRelative(p.folder, p.name);
    if (target.kind(final) == entryFolder) {
      *problem = "cannot write " + target.shown(final) + ": a folder of that name is in the way";
      return false;
    }
  }
  for (size_t i = 0; i < extraction.parts.size(); ++i) {
    PartFile& p = extraction.parts[i];
    bool ok = true;
    // A name listed twice finds its first version here and sets it aside
    // like any other file: the last one listed stays.
    if (target.kind(joinRelative(p.folder, p.name)) != entryMissing)
      ok = target.moveAside(p.folder, p.name, asideSuffix, &p.aside, problem);
    if (ok) ok = target.rename(p.folder, p.part, p.name, problem);
    if (!ok) {
      p.placed = false;
      *problem += rollBack(target, extraction, i + 1);
      return false;
    }
    p.placed = true;
  }
  problem->clear();
  for (PartFile& p : extraction.parts) {
    if (p.aside.empty()) continue;
    if (target.remove(joinRelative(p.folder, p.aside)))
      p.aside.clear();
    else
      *problem += "\n  the replaced file " + target.shown(joinRelative(p.folder, p.aside)) + " could not be removed";
  }
  return true;
}

void discardExtraction(PlacementFiles& target, Extraction& extraction) {
  for (const PartFile& p : extraction.parts) {
    if (!p.placed) target.remove(joinRelative(p.folder, p.part));
  }
  for (auto it = extraction.folders.rbegin(); it != extraction.folders.rend(); ++it) target.removeFolder(*it);
  extraction.parts.clear();
  extraction.folders.clear();
}
