// Checking the stored names of cab and build: the shared name rule, the
// cabinet's 255 bytes, and duplicates through one hash set.
#include "cli/stored_names.h"

#include <cstdio>
#include <string>
#include <unordered_map>

#include "cli/printable_text.h"
#include "cli/text_convert.h"
#include "unpack/safe_name.h"

namespace {

// Upper case as Windows compares names, for the letters that have one in
// the common alphabets: ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic.
char32_t windowsUpper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c < 0x80) return c;
  // 0xF7 is the division sign; taking 32 off would turn it into the multiplication sign 0xD7.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // In most of this block the capital is even and its small letter follows: 0x101 becomes 0x100.
    // In these two runs the capital is odd: 0x13A becomes 0x139.
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // These do not follow the pairing, so subtracting 1 would give an unrelated letter.
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if (oddUpper ? (c % 2 == 0) : (c % 2 == 1)) return c - 1;
    return c;
  }
  // 0x3C2, the final sigma, has no capital 32 below it and stays as it is.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

// Names that Windows would take for the same get equal keys: "Readme" and "README" both give
// "README". '/' is kept, so checkStoredNames can cut folders out of a key.
std::string comparisonKey(const std::u32string& points) {
  std::string key;
  for (char32_t c : points) appendUtf8(windowsUpper(c), &key);
  return key;
}

// Counts every problem but prints only the first 50; the destructor reports the rest, so 53
// problems end with "... and 3 more".
class Problems {
 public:
  explicit Problems(const char* verb) : verb_(verb) {}
  void add(const std::string& text) {
    if (++count_ <= shownAtMost) std::fprintf(stderr, "tolvex-cli %s: %s\n", verb_, text.c_str());
  }
  bool any() const { return count_ > 0; }
  ~Problems() {
    if (count_ > shownAtMost) std::fprintf(stderr, "tolvex-cli %s: ... and %zu more\n", verb_, count_ - shownAtMost);
  }

 private:
  static constexpr size_t shownAtMost = 50;
  const char* verb_;
  size_t count_ = 0;
};

std::string shown(const SourceFile& file) {
  std::string name = cabinetName(file);
  // The stored name is added only where it differs: "tool.dll" stands alone, while "app/x" is
  // followed by "app\x".
  return shownPath(file.path) + (name == file.path ? std::string() : " (stored as " + shownPath(name) + ")");
}

}  // namespace

std::string cabinetName(const SourceFile& file) {
  std::string name = file.stored;
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

// The first pass checks each name by itself, records its key and the folders above it; the second
// looks for files whose key is also a folder. It goes on after a problem so that one run reports
// them all, and it sets storedIsUtf8 in `files`.
bool checkStoredNames(std::vector<SourceFile>& files, unsigned codePage, const char* verb, bool equalNamesAllowed) {
  Problems problems(verb);
  std::unordered_map<std::string, size_t> names;    // comparison key -> file
  std::unordered_map<std::string, size_t> folders;  // comparison key of each folder -> a file below it
  names.reserve(files.size());
  std::vector<std::string> keys(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    SourceFile& file = files[i];
    // cabinetName turns '/' into '\', so a '\' already there could no longer be told from a
    // separator.
    if (file.stored.find('\\') != std::string::npos) {
      problems.add(shown(file) + ": a '\\' inside a name, which Windows takes as a folder separator");
      // Leaving early keeps keys[i] empty, which makes the second pass skip this file.
      continue;
    }
    std::u32string points;
    file.storedIsUtf8 = utf8CodePoints(file.stored, &points);
    if (!file.storedIsUtf8) {
      std::string decoded;
      if (!ansiToUtf8(file.stored, codePage, &decoded) || !utf8CodePoints(decoded, &points)) {
        problems.add(shown(file) + ": the name is neither UTF-8 nor text of code page " +
                     std::to_string(codePageNumber(codePage)) + " (--codepage)");
        continue;
      }
    }
    NameProblem problem = nameProblem(points.c_str());
    if (problem != nameOk) {
      problems.add(shown(file) + ": " + nameProblemText(problem));
      continue;
    }
    // Counts bytes as stored, not characters: 128 two-byte letters take 256 and are refused.
    if (file.stored.size() > 255) {
      problems.add(shown(file) + ": the name takes " + std::to_string(file.stored.size()) +
                   " bytes, more than the 255 a cabinet holds");
      continue;
    }
    keys[i] = comparisonKey(points);
    // emplace keeps the first file of a key, so each later one is reported against that first one.
    auto placed = names.emplace(keys[i], i);
    if (!placed.second && equalNamesAllowed) {
      std::fprintf(stderr, "tolvex-cli %s: warning: %s and %s are both stored as %s\n", verb,
                   shownPath(files[placed.first->second].path).c_str(), shownPath(file.path).c_str(),
                   shownPath(cabinetName(file)).c_str());
    } else if (!placed.second) {
      const SourceFile& first = files[placed.first->second];
      problems.add(shownPath(first.path) + " and " + shownPath(file.path) + " would both be stored as " +
                   shownPath(cabinetName(first)) +
                   (first.stored == file.stored ? "" : " (Windows does not tell names apart by case)"));
      continue;
    }
    // Records every folder above the file: "A/B/C.DLL" gives "A" and "A/B".
    for (size_t cut = keys[i].find('/'); cut != std::string::npos; cut = keys[i].find('/', cut + 1))
      folders.emplace(keys[i].substr(0, cut), i);
  }
  // Needs a pass of its own, because the file below a folder may come later in the list: "App"
  // clashes with a later "app/x.dll" through the key "APP". equalNamesAllowed does not excuse
  // this.
  for (size_t i = 0; i < files.size(); ++i) {
    auto folder = keys[i].empty() ? folders.end() : folders.find(keys[i]);
    if (folder != folders.end()) {
      problems.add(shownPath(files[i].path) + " would be stored where " + shownPath(files[folder->second].path) +
                   " needs a folder of that name");
    }
  }
  return !problems.any();
}
