#include "extractor/command_line.h"

namespace {

bool isSpace(wchar_t c) { return c == ' ' || c == '\t'; }

// Does a switch start at `p` (after white space)?
bool atSwitch(const wchar_t* p) { return *p == '/' || (*p == '"' && p[1] == '/'); }

// Reads the folder of /D: up to its closing quote, or unquoted up to the
// next switch or the end (so "C:\My Files" needs no quotes).
const wchar_t* readFolder(const wchar_t* p, bool quotedSwitch, Options* options) {
  const wchar_t* start = p;
  const wchar_t* end;
  if (*p == '"' || quotedSwitch) {
    if (*p == '"') start = ++p;
    while (*p && *p != '"') ++p;
    end = p;
    if (*p == '"') ++p;
  } else {
    while (*p) {
      if (isSpace(*p)) {
        const wchar_t* q = p;
        while (isSpace(*q)) ++q;
        if (!*q || atSwitch(q)) break;
      }
      ++p;
    }
    end = p;
  }
  while (end > start && isSpace(end[-1])) --end;
  options->folder[0] = 0;
  if (end == start || !wideAppend(options->folder, pathCapacity, start, static_cast<int>(end - start)))
    options->bad = true;
  return p;
}

// Refuses the command line, remembering the argument at `p` up to the next
// white space.
void refuse(const wchar_t* p, Options* options) {
  options->bad = true;
  int length = 0;
  while (p[length] && !isSpace(p[length])) ++length;
  wideCopy(options->badArgument, 32, L"");
  wideAppend(options->badArgument, 32, p, length < 31 ? length : 31);
}

}  // namespace

void parseCommandLine(const wchar_t* line, Options* options) {
  options->help = options->quiet = options->extractOnly = options->bad = false;
  options->folder[0] = 0;
  options->badArgument[0] = 0;
  const wchar_t* p = line;
  // The program's own name, quoted or not.
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p) ++p;
  } else {
    while (*p && !isSpace(*p)) ++p;
  }
  for (;;) {
    while (isSpace(*p)) ++p;
    if (!*p) return;
    bool quoted = *p == '"';
    if (quoted) ++p;
    const wchar_t* argument = p;
    if (*p != '/') {
      refuse(argument, options);
      return;
    }
    wchar_t letter = p[1];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<wchar_t>(letter - 32);
    p += 2;
    if (letter == 'D' && *p == ':') {
      p = readFolder(p + 1, quoted, options);
      if (options->bad) {
        refuse(L"/D:", options);
        return;
      }
      continue;
    }
    if (quoted && *p == '"') ++p;
    if (*p && !isSpace(*p)) letter = 0;  // "/QX" or "/Quiet": not ours
    if (letter == '?') options->help = true;
    else if (letter == 'Q') options->quiet = true;
    else if (letter == 'X') options->extractOnly = true;
    else {
      refuse(argument, options);
      return;
    }
  }
}
