// Paths and registry texts of an install (portable).
#include "setup/install_paths.h"

#include <cstring>

bool joinPath(char* out, size_t size, const char* folder, const char* name) {
  size_t folderLength = std::strlen(folder);
  bool hasSeparator = folderLength > 0 && (folder[folderLength - 1] == '\\' || folder[folderLength - 1] == '/');
  // Counts the separator only when it is added, and the final null: "C:\" with "a.txt" needs 3 + 0
  // + 5 + 1 = 9 bytes.
  size_t need = folderLength + (hasSeparator ? 0 : 1) + std::strlen(name) + 1;
  if (size == 0) return false;
  if (need > size) {
    out[0] = '\0';
    return false;
  }
  // memmove allows `out` and `folder` to be the same buffer, so a name can be appended in place.
  std::memmove(out, folder, folderLength);
  size_t at = folderLength;
  if (!hasSeparator) out[at++] = '\\';
  std::strcpy(out + at, name);
  return true;
}

// "C:\A\B" gives "C:", "C:\A" and "C:\A\B", each parent before its child. A doubled separator adds
// no step of its own.
std::vector<std::string> folderCreationSteps(const char* path) {
  std::string work(path);
  if (work.empty() || work.back() != '\\') work += '\\';
  std::vector<std::string> steps;
  for (size_t i = 0; i < work.size(); ++i) {
    if (work[i] != '\\') continue;
    if (i == 0 || work[i - 1] == '\\') continue;  // nothing new to create here
    steps.push_back(work.substr(0, i));
  }
  return steps;
}

std::string withoutTrailingSeparator(const char* path) {
  std::string result(path);
  // At least one character is left, so a lone "\" stays, and "C:\" is kept by the three-character
  // test.
  while (result.size() > 1 && (result.back() == '\\' || result.back() == '/') &&
         !(result.size() == 3 && result[1] == ':'))
    result.pop_back();
  return result;
}

std::string parentFolder(const char* path) {
  std::string folder = withoutTrailingSeparator(path);
  size_t cut = folder.find_last_of("\\/");
  // The empty result also ends loops that climb from parent to parent, such as the chooser's
  // search for an existing folder.
  if (cut == std::string::npos || cut + 1 == folder.size()) return std::string();  // a bare name, a root
  // Here the separator is kept, since "C:" alone would mean the current folder on that drive.
  if (cut == 2 && folder[1] == ':') return folder.substr(0, 3);
  return folder.substr(0, cut);
}

// Unlike joinPath this has no size limit and cannot fail.
static std::string joined(const char* folder, const char* name) {
  std::string result(folder);
  if (result.empty() || (result.back() != '\\' && result.back() != '/')) result += '\\';
  return result + name;
}

std::string uninstallCommand(const char* folder, const char* uninstallerFile) {
  // Quoted because the target folder may contain spaces.
  return "\"" + joined(folder, uninstallerFile) + "\"";
}

std::string historyFileIcon(const char* folder) {
  return joined(folder, "Tolvex.exe") + ",1";
}

std::string historyFileOpenCommand(const char* folder) {
  // %1 stays unquoted: the builder takes the whole rest of its command line,
  // spaces included, as the history file's path, and would keep quotes.
  return "\"" + joined(folder, "Tolvex.exe") + "\" %1";
}
