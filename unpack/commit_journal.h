// The journal of an extraction, shared by the package's extractor and
// `tolvex-cli extract`: a small file of fixed name in the target folder
// that exists exactly while an extraction writes there. It lists the
// folders the extraction made and the part file of each file, as they are
// made, then a commit line before the first part takes its file's name.
// An extraction that was killed leaves it behind, and the next extraction
// into that folder first finishes the commit it records (the new files)
// or, when the commit had not begun, removes what it wrote (the old ones),
// so that no part file or set-aside file is ever kept unnoticed.
//
// The journal is UTF-8 text, one entry a line, names relative to the
// target with '/' between folders (stored names hold no control
// characters, so tabs and line ends cannot occur in them):
//   tolvex journal 1
//   d <TAB> folder
//   p <TAB> stem <TAB> file    the part "stem~tolvex-part" beside the file
//   commit
// A file being replaced is set aside as "stem~tolvex-old" beside it. A
// last line without its line end was cut short by the kill and counts as
// not written. Portable and freestanding: the extractor compiles it.
#pragma once

#include <cstdint>

constexpr char journalName[] = "~tolvex-journal";
constexpr char journalPartSuffix[] = "~tolvex-part";
constexpr char journalAsideSuffix[] = "~tolvex-old";
constexpr char journalHeaderLine[] = "tolvex journal 1\n";
constexpr char journalCommitLine[] = "commit\n";

// Longest name a journal line carries (a stored name of 255 characters
// in UTF-8), and the room for it with a suffix.
constexpr uint32_t journalNameCapacity = 1024;

// Whether a stored name's last part ends like the extraction's own names
// (part, set-aside or journal file): such names are refused. Any
// character type; ASCII letters compare without case.
template <typename Char>
bool isWorkName(const Char* name) {
  const Char* leaf = name;
  for (const Char* p = name; *p; ++p) {
    if (*p == '/' || *p == '\\') leaf = p + 1;
  }
  uint32_t length = 0;
  while (leaf[length]) ++length;
  static const char* const suffixes[] = {journalPartSuffix, journalAsideSuffix, journalName};
  for (const char* suffix : suffixes) {
    uint32_t n = 0;
    while (suffix[n]) ++n;
    if (length < n) continue;
    bool same = true;
    for (uint32_t i = 0; i < n && same; ++i) {
      uint32_t c = static_cast<uint32_t>(leaf[length - n + i]);
      if (c >= 'A' && c <= 'Z') c += 32;
      same = c == static_cast<uint32_t>(static_cast<unsigned char>(suffix[i]));
    }
    if (same) return true;
  }
  return false;
}

// The journal line for a folder made ('d') or a part file written ('p',
// with its stem) into `out`; its length, or 0 when it does not fit.
uint32_t journalLine(char kind, const char* stem, const char* relative, char* out, uint32_t capacity);

// What recovery needs of the target folder; names are relative to it,
// UTF-8, '/' between folders. kind: 0 missing, 1 a file, 2 a folder,
// 3 anything else (a link above all, which recovery never touches).
struct JournalFiles {
  void* context;
  int (*kind)(void* context, const char* relative);
  // Renames within one folder, never replacing what is at `to`.
  bool (*rename)(void* context, const char* from, const char* to);
  bool (*remove)(void* context, const char* relative);
  bool (*removeFolder)(void* context, const char* relative);
};

enum JournalOutcome : int {
  journalFinished = 0,  // the commit was completed: the new files are in place
  journalUndone = 1,    // the commit had not begun: what was written is gone
  journalStuck = 2,     // a step failed; the journal must stay for another try
  journalDamaged = 3,   // not a journal this program wrote; nothing was touched
};

// Finishes or undoes the extraction that `text[0 .. length)` records. The
// caller removes the journal unless the outcome is journalStuck or
// journalDamaged; `failed` (journalNameCapacity bytes) then names the
// entry concerned.
JournalOutcome recoverJournal(const char* text, uint32_t length, const JournalFiles& files, char* failed);
