// How --jobs deals files into folders: in list order, into `jobs` folders
// of about equal size, the same folders for the same sizes every time.
#pragma once

#include <cstdint>
#include <vector>

// For each file, whether its folder ends after it (never after the last:
// the flush ends that one). A folder ends after the file that brings the
// folders so far to their share k/jobs of the total; a file that crosses
// several shares ends one folder, so large files can give fewer folders.
std::vector<bool> folderEndsAfter(const std::vector<uint64_t>& sizes, unsigned jobs);
// Folders compressed at once for `jobs`: no more than there are folders, so
// that the compressors of fewer folders (one file is always one folder)
// share the CPUs between fewer.
unsigned jobsForFolders(const std::vector<bool>& ends, unsigned jobs);
