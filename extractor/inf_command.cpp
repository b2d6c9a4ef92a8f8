/*
 * Walks the command from left to right by pointer, matching program, entry point, section, mode
 * and INF name in turn. Each part starts where the blanks after the previous token end, so the
 * order of the steps is fixed. The checks on the command and on the file come before the first
 * write to the output, which is then put together from the text before the INF name, the full path
 * and any trailing blanks.
 */
#include "extractor/inf_command.h"

#include "extractor/wide_text.h"

namespace {

bool isBlank(wchar_t c) { return c == ' ' || c == '\t'; }

const wchar_t* skipBlanks(const wchar_t* p) {
  while (isBlank(*p)) ++p;
  return p;
}

// The end of the token at `p`: a quoted one ends after its closing quote.
const wchar_t* tokenEnd(const wchar_t* p) {
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    // A quote that is never closed runs to the end of the line; the NUL itself is not stepped
    // over.
    return *p ? p + 1 : p;
  }
  while (*p && !isBlank(*p)) ++p;
  return p;
}

// Does the token [begin, end) name `name` (with or without ".exe"), with
// or without a folder, quoted or not?
bool tokenNames(const wchar_t* begin, const wchar_t* end, const wchar_t* name) {
  if (begin < end && *begin == '"') {
    ++begin;
    // The test `end > begin` covers a token that is a lone quote, where nothing is left after the
    // opening one.
    if (end > begin && end[-1] == '"') --end;
  }
  const wchar_t* file = begin;
  for (const wchar_t* p = begin; p < end; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') file = p + 1;
  }
  int length = static_cast<int>(end - file), n = wideLength(name);
  // For C:\Windows\rundll32.exe the file part has 12 characters, 8 + 4, and is cut to 8. The
  // length test comes first, so the extension is compared only when exactly four characters follow
  // the name.
  if (length == n + 4 && wideStartsWithNoCase(file + n, L".exe")) length = n;
  return length == n && wideStartsWithNoCase(file, name);
}

bool tokenIs(const wchar_t* begin, const wchar_t* end, const wchar_t* text) {
  // Equal lengths turn the prefix comparison into a full one; an entry with one more letter at its
  // end is refused.
  return static_cast<int>(end - begin) == wideLength(text) && wideStartsWithNoCase(begin, text);
}

}  // namespace

bool infCommandWithFullPath(const wchar_t* command, const wchar_t* folder, wchar_t* out, int capacity) {
  const wchar_t* program = skipBlanks(command);
  const wchar_t* at = tokenEnd(program);
  if (!tokenNames(program, at, L"rundll32")) return false;
  const wchar_t* entry = skipBlanks(at);
  at = tokenEnd(entry);
  if (!tokenIs(entry, at, L"setupapi.dll,InstallHinfSection") && !tokenIs(entry, at, L"setupapi,InstallHinfSection"))
    return false;
  const wchar_t* section = skipBlanks(at);
  const wchar_t* mode = skipBlanks(tokenEnd(section));
  const wchar_t* inf = skipBlanks(tokenEnd(mode));
  // Skipping blanks stops at the NUL, so a missing part shows up as an empty one and a single test
  // here covers all three.
  if (!*section || !*mode || !*inf) return false;
  // The INF is the rest of the line, as the setup API takes it.
  int length = wideLength(inf);
  while (length > 0 && isBlank(inf[length - 1])) --length;
  for (int i = 0; i < length; ++i) {
    if (inf[i] == '\\' || inf[i] == '/' || inf[i] == ':' || inf[i] == '"') return false;
  }
  wchar_t path[MAX_PATH];
  path[0] = 0;
  bool fits = wideAppend(path, MAX_PATH, folder);
  int end = wideLength(path);
  // "C:\T" gets a separator and "C:\T\" does not.
  if (end > 0 && path[end - 1] != '\\') fits = fits && wideAppend(path, MAX_PATH, L"\\");
  fits = fits && wideAppend(path, MAX_PATH, inf, length);
  // A path that did not fit is never looked up, since a shortened one could name a different file.
  DWORD attributes = fits ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  out[0] = 0;
  return wideAppend(out, capacity, command, static_cast<int>(inf - command)) && wideAppend(out, capacity, path) &&
         wideAppend(out, capacity, inf + length);
}
