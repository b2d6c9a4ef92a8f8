#include <windows.h>

#include "unpack/link_check.h"

namespace {

typedef DWORD(WINAPI* FinalPathFn)(HANDLE, wchar_t*, DWORD, DWORD);

constexpr DWORD finalCapacity = 32768;

// The final path of `path`, every link on the way resolved, without a
// trailing '\'; its length, or 0 when it cannot be had.
DWORD finalPath(FinalPathFn fn, const wchar_t* path, wchar_t* out) {
  HANDLE h = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  DWORD n = fn(h, out, finalCapacity, 0);
  CloseHandle(h);
  if (n >= finalCapacity) return 0;
  if (n > 0 && out[n - 1] == '\\') --n;
  return n;
}

// Whether the existing file `path`, whose name starts at `leaf`, really
// lies elsewhere than in its folder under its name.
bool reachedThroughLink(wchar_t* path, int leaf) {
  // Before Windows Vista there is no such call, and no link to a file.
  FinalPathFn fn = reinterpret_cast<FinalPathFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
  if (!fn) return false;
  // Room for two paths of the longest kind, in zeroed memory that takes no
  // space in the program file (the extractor's size is fixed).
  static wchar_t file[finalCapacity], folder[finalCapacity];
  DWORD fileLength = finalPath(fn, path, file);
  path[leaf - 1] = 0;
  DWORD folderLength = finalPath(fn, path, folder);
  path[leaf - 1] = '\\';
  bool elsewhere = false;
  if (fileLength && folderLength) {
    elsewhere = fileLength <= folderLength || file[folderLength] != '\\';
    for (DWORD i = 0; i < folderLength && !elsewhere; ++i) elsewhere = file[i] != folder[i];
    // The stored name's case may differ from the one on disk.
    if (!elsewhere) elsewhere = lstrcmpiW(file + folderLength + 1, path + leaf) != 0;
  }
  return elsewhere;
}

}  // namespace

int linkOnTheWay(wchar_t* path, int rootLength) {
  int leaf = rootLength;
  if (path[leaf] == '\\') ++leaf;
  for (int end = leaf;; ++end) {
    wchar_t c = path[end];
    if (c != 0 && c != '\\') continue;
    if (end == leaf) return 0;
    path[end] = 0;
    DWORD attributes = GetFileAttributesW(path);
    bool last = attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    bool link = attributes != INVALID_FILE_ATTRIBUTES &&
                ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || (last && reachedThroughLink(path, leaf)));
    path[end] = c;
    if (link) return end;
    if (last || c == 0) return 0;
    leaf = end + 1;
  }
}
