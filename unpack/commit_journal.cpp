#include "unpack/commit_journal.h"


namespace {

uint32_t textLength(const char* s) {
  uint32_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Appends `n` bytes of `s` at `*at`; false when they do not fit with a NUL.
bool put(char* out, uint32_t capacity, uint32_t* at, const char* s, uint32_t n) {
  if (n >= capacity - *at) return false;
  for (uint32_t i = 0; i < n; ++i) out[(*at)++] = s[i];
  out[*at] = 0;
  return true;
}

// A name in the journal must stay below the target: parts that are
// neither empty nor all dots, without ':', '\\' or control characters.
// (A journal is a file in a folder others may write to.)
bool staysInside(const char* s, uint32_t n) {
  uint32_t part = 0;
  bool dots = true;
  for (uint32_t i = 0; i <= n; ++i) {
    unsigned char c = i < n ? static_cast<unsigned char>(s[i]) : '/';
    if (c == '/') {
      if (part == 0 || dots) return false;
      part = 0;
      continue;
    }
    if (part++ == 0) dots = true;
    if (c < 0x20 || c == ':' || c == '\\') return false;
    dots = dots && c == '.';
  }
  return true;
}

// One line of the journal: 'd', 'p' or 'c' (the commit line).
struct Line {
  char kind;
  const char* stem;
  uint32_t stemLength;
  const char* name;
  uint32_t nameLength;
};

bool parse(const char* line, uint32_t n, Line* e) {
  *e = Line{n ? line[0] : '\0', nullptr, 0, nullptr, 0};
  const char commit[] = "commit";
  uint32_t same = 0;
  while (same < n && same < 6 && line[same] == commit[same]) ++same;
  if (same == 6 && n == 6) {
    e->kind = 'c';
    return true;
  }
  if (n < 3 || line[1] != '\t' || (e->kind != 'd' && e->kind != 'p')) return false;
  uint32_t at = 2;
  if (e->kind == 'p') {
    while (at < n && ((line[at] >= '0' && line[at] <= '9') || (line[at] >= 'a' && line[at] <= 'f'))) ++at;
    e->stem = line + 2;
    e->stemLength = at - 2;
    if (at >= n || line[at] != '\t' || e->stemLength == 0 || e->stemLength > 16) return false;
    ++at;
  }
  e->name = line + at;
  e->nameLength = n - at;
  return e->nameLength < journalNameCapacity - 32 && staysInside(e->name, e->nameLength);
}

// The line's file, or with `suffix` its part or set-aside file beside it.
void pathOf(const Line& e, const char* suffix, char* out) {
  uint32_t at = 0;
  put(out, journalNameCapacity, &at, e.name, e.nameLength);
  if (!suffix) return;
  while (at > 0 && out[at - 1] != '/') --at;
  put(out, journalNameCapacity, &at, e.stem, e.stemLength);
  put(out, journalNameCapacity, &at, suffix, textLength(suffix));
}

enum { kindMissing = 0, kindFile = 1, kindFolder = 2 };

}  // namespace

uint32_t journalLine(char kind, const char* stem, const char* relative, char* out, uint32_t capacity) {
  uint32_t at = 0;
  char head[2] = {kind, '\t'};
  bool ok = put(out, capacity, &at, head, 2);
  if (kind == 'p') ok = ok && put(out, capacity, &at, stem, textLength(stem)) && put(out, capacity, &at, "\t", 1);
  ok = ok && put(out, capacity, &at, relative, textLength(relative)) && put(out, capacity, &at, "\n", 1);
  return ok ? at : 0;
}

JournalOutcome recoverJournal(const char* text, uint32_t length, const JournalFiles& f, char* failed) {
  char part[journalNameCapacity], aside[journalNameCapacity];
  failed[0] = 0;
  const uint32_t header = textLength(journalHeaderLine);
  for (uint32_t i = 0; i < header && i < length; ++i) {
    if (text[i] != journalHeaderLine[i]) return journalDamaged;
  }
  // Killed before the header was out: nothing was written.
  if (length < header) return journalUndone;
  // The complete lines end at `end`; all must be sound, none after the commit.
  uint32_t end = length;
  while (end > header && text[end - 1] != '\n') --end;
  bool committed = false;
  Line e;
  for (uint32_t at = header, next; at < end; at = next) {
    next = at;
    while (text[next] != '\n') ++next;
    if (committed || !parse(text + at, next++ - at, &e)) return journalDamaged;
    committed = e.kind == 'c';
  }
  // Finishing (passes 0 and 1): each part not yet in place takes its
  // name, the file there set aside first, as the commit did; then the
  // set-aside files go, but a file whose new version is gone gets its old
  // one back instead (not earlier: a name listed twice is set aside twice,
  // and its second part takes the name). Undoing (pass 2): the parts go;
  // then (pass 3, again while one goes) the folders made, where empty.
  bool again = false;
  for (int pass = committed ? 0 : 2; pass < (committed ? 2 : 4); pass += again ? 0 : 1) {
    again = false;
    for (uint32_t at = header, next; at < end; at = next + 1) {
      next = at;
      while (text[next] != '\n') ++next;
      parse(text + at, next - at, &e);
      pathOf(e, nullptr, failed);
      if (e.kind == 'd' && pass == 3 && f.kind(f.context, failed) == kindFolder)
        again |= f.removeFolder(f.context, failed);
      if (e.kind != 'p') continue;
      pathOf(e, journalPartSuffix, part);
      pathOf(e, journalAsideSuffix, aside);
      int partKind = f.kind(f.context, part), asideKind = f.kind(f.context, aside);
      int fileKind = f.kind(f.context, failed);
      bool ok = true;
      if (pass == 0 && partKind == kindFile) {
        if (fileKind != kindMissing)
          ok = fileKind == kindFile && asideKind == kindMissing && f.rename(f.context, failed, aside);
        ok = ok && f.rename(f.context, part, failed);
      } else if (pass == 1 && asideKind == kindFile) {
        ok = fileKind == kindMissing ? f.rename(f.context, aside, failed) : f.remove(f.context, aside);
      } else if (pass == 2 && partKind == kindFile) {
        ok = f.remove(f.context, part);
      }
      if (!ok) return journalStuck;
    }
  }
  failed[0] = 0;
  return committed ? journalFinished : journalUndone;
}
