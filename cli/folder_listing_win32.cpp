// Folder listing through the wide find functions, and the expansion of
// '*' and '?' that Windows leaves to each program.
#include <windows.h>

#include <algorithm>

#include "cli/folder_listing.h"
#include "cli/text_convert.h"
#include "cli/wildcard.h"
#include "cli/file_callbacks.h"

namespace {

// 100-nanosecond ticks since 1601 to seconds since 1970.
int64_t unixSeconds(const FILETIME& time) {
  uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<int64_t>(ticks / 10000000u) - 11644473600LL;
}

// The volume and file index of what `path` names, a link followed.
bool fileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE h = CreateFileW(wideFromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = GetFileInformationByHandle(h, info) != 0;
  CloseHandle(h);
  return ok;
}

}  // namespace

const char pathSeparator = '\\';

PathInfo pathInfo(const std::string& path, bool followLink) {
  PathInfo info;
  std::wstring wide = wideFromUtf8(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (wide.empty() || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return info;
  bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (link) {
    // The attributes are the link's own: ask the file it names.
    HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return info;
    BY_HANDLE_FILE_INFORMATION target;
    bool ok = GetFileInformationByHandle(h, &target) != 0;
    CloseHandle(h);
    if (!ok) return info;
    data.dwFileAttributes = target.dwFileAttributes;
    data.nFileSizeHigh = target.nFileSizeHigh;
    data.nFileSizeLow = target.nFileSizeLow;
    data.ftLastWriteTime = target.ftLastWriteTime;
  }
  info.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info.modified = unixSeconds(data.ftLastWriteTime);
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) info.kind = link && !followLink ? entryLinkToFolder : entryFolder;
  else if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) info.kind = entryOther;
  else info.kind = entryFile;
  return info;
}

bool sameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first, second;
  return fileIdentity(a, &first) && fileIdentity(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

bool folderEntries(const std::string& folder, std::vector<std::string>* names, std::string* problem) {
  names->clear();
  std::string pattern = folder;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(wideFromUtf8(pattern).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;
    *problem = cliErrorText(static_cast<int>(error));
    return false;
  }
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names->push_back(utf8FromWide(name));
  } while (FindNextFileW(find, &found));
  DWORD error = GetLastError();
  FindClose(find);
  if (error != ERROR_NO_MORE_FILES) {
    *problem = cliErrorText(static_cast<int>(error));
    return false;
  }
  std::sort(names->begin(), names->end());
  return true;
}

std::vector<std::string> expandFileArgument(const std::string& argument) {
  size_t cut = argument.find_last_of("\\/:");
  std::string folder = cut == std::string::npos ? std::string() : argument.substr(0, cut + 1);
  std::string pattern = argument.substr(folder.size());
  if (pattern.find_first_of("*?") == std::string::npos) return {argument};
  if (pathInfo(argument, true).kind != entryMissing) return {argument};
  std::vector<std::string> names, matches;
  std::string ignored;
  folderEntries(folder.empty() ? std::string(".") : folder, &names, &ignored);
  for (const std::string& name : names) {
    if (wildcardMatch(pattern, name, true)) matches.push_back(folder + name);
  }
  if (matches.empty()) return {argument};
  return matches;
}
