// Adding a "NUL=" or "DIRNUL=" line to the "[Rename]" section of the text
// of WININIT.INI, which older Windows reads at the next start to delete the
// files and folders named there.
#pragma once

#include <cstddef>
#include <string>

struct WininitEdit {
  std::string text;      // the whole new file
  size_t unchangedBytes; // leading bytes that equal the old file
};

// `left` is "NUL" or "DIRNUL"; `path` is the item's path, already in the
// OEM code page. Every line of `existing` is kept:
//   - an empty file becomes "[Rename]" followed by "\r\n" and the entry;
//   - in a file with a "[Rename]" section (header compared without regard to
//     case) the entry goes, after "\r\n", right behind the section's last
//     non-empty line, so that it stays inside that section;
//   - a file without one gets "\r\n[Rename]\r\n" and the entry at its end
//     (the first "\r\n" only when the file does not end in a line end).
WininitEdit addRenameEntry(const std::string& existing, const char* left, const char* path);
