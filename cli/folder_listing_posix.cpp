// Folder listing over POSIX stat and readdir.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "cli/folder_listing.h"

// Answers the tree walk's questions with lstat, stat and readdir, keeping no state between calls.
// Failures to look at a path show as entryMissing or false; only folderEntries gives a reason.
const char pathSeparator = '/';

PathInfo pathInfo(const std::string& path, bool followLink) {
  PathInfo info;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return info;
  bool link = S_ISLNK(st.st_mode);
  // The second look replaces the link's own data with its target's; if it fails, `info` is still
  // at its defaults, so the link counts as missing.
  if (link && stat(path.c_str(), &st) != 0) return info;
  info.size = static_cast<uint64_t>(st.st_size);
  info.modified = static_cast<int64_t>(st.st_mtime);
  if (S_ISREG(st.st_mode)) info.kind = entryFile;
  else if (S_ISDIR(st.st_mode)) info.kind = link && !followLink ? entryLinkToFolder : entryFolder;
  else info.kind = entryOther;
  return info;
}

bool folderEntries(const std::string& folder, std::vector<std::string>* names, std::string* problem) {
  names->clear();
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    *problem = std::strerror(errno);
    return false;
  }
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names->push_back(entry->d_name);
    // readdir returns null both at the end and on failure, so errno must be 0 before each call to
    // tell them apart.
    errno = 0;
  }
  // Saved first, as closedir may change errno.
  int error = errno;
  closedir(dir);
  if (error) {
    *problem = std::strerror(error);
    return false;
  }
  std::sort(names->begin(), names->end());
  return true;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

std::vector<std::string> expandFileArgument(const std::string& argument) { return {argument}; }
