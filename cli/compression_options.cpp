// Parsing the cabinet verbs' --threads and --order, and sorting the files.
#include "cli/compression_options.h"

#include <algorithm>
#include <cstring>

#include "cli/arguments.h"
#include "lzx/lzx_compressor.h"

namespace {

// Parses --threads and --order and sorts the source list. Both parsers store a result only on
// success, so a bad value leaves the default alone. orderFiles sorts lower-case keys and then
// rebuilds the list from the untouched entries, so stored names keep their case.
std::string lowered(const char* text) {
  std::string s = text;
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// The extension of a stored name: what follows its last dot, none for a
// name without one or whose only dot leads it.
std::string extensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

}  // namespace

bool parseFileOrder(const char* text, FileOrder* order) {
  if (std::strcmp(text, "given") == 0) {
    *order = orderGiven;
  } else if (std::strcmp(text, "name") == 0) {
    *order = orderName;
  } else if (std::strcmp(text, "type") == 0) {
    *order = orderType;
  } else {
    return false;
  }
  return true;
}

bool parseThreadCount(const char* text, int* threads) {
  uint64_t n = 0;
  if (!parseNumber(text, 0, lzxMaxThreads, &n)) return false;
  *threads = static_cast<int>(n);
  return true;
}

void orderFiles(std::vector<SourceFile>& files, FileOrder order) {
  if (order == orderGiven) return;
  struct Key {
    std::string extension, name;
    size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string name = lowered(files[i].stored.c_str());
    const size_t cut = name.rfind('/');
    // Only the last path part is searched for a dot: "lib.d/readme" has no extension,
    // "lib.d/a.tar.gz" has "gz".
    const std::string leaf = cut == std::string::npos ? name : name.substr(cut + 1);
    // For order by name every extension is empty, so the comparison falls through to the name.
    keys.push_back({order == orderType ? extensionOf(leaf) : std::string(), name, i});
  }
  // Names differing only in case have equal keys; the stable sort keeps them as listed.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.extension != b.extension) return a.extension < b.extension;
    return a.name < b.name;
  });
  std::vector<SourceFile> sorted;
  sorted.reserve(files.size());
  for (const Key& k : keys) sorted.push_back(files[k.index]);
  files.swap(sorted);
}
