// Dealing files into folders for --jobs (folder_deal.h).
#include "cli/folder_deal.h"

#include <cstddef>

std::vector<bool> folderEndsAfter(const std::vector<uint64_t>& sizes, unsigned jobs) {
  std::vector<bool> ends(sizes.size(), false);
  uint64_t total = 0;
  for (uint64_t size : sizes) total += size;
  if (jobs < 2 || total == 0) return ends;
  uint64_t sum = 0;
  unsigned share = 1;
  for (size_t i = 0; i + 1 < sizes.size() && share < jobs; ++i) {
    sum += sizes[i];
    // The share boundary total * share / jobs, compared without rounding.
    if (sum * jobs >= total * share) {
      ends[i] = true;
      while (share < jobs && sum * jobs >= total * share) ++share;
    }
  }
  return ends;
}

unsigned jobsForFolders(const std::vector<bool>& ends, unsigned jobs) {
  unsigned folders = 1;
  for (bool end : ends) folders += end ? 1 : 0;
  return folders < jobs ? folders : jobs;
}
