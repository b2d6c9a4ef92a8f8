#include "extractor/paths.h"

namespace {

// The value a placeholder stands for, ending in '\'.
bool placeholderValue(int which, wchar_t* out, int capacity) {
  out[0] = 0;
  DWORD n = 0;
  switch (which) {
    case 0: {  // the folder that holds the package file
      n = GetModuleFileNameW(nullptr, out, capacity);
      if (n == 0 || static_cast<int>(n) >= capacity) return false;
      // Cuts after the last separator: "C:\dl\setup.exe" has n = 15, cut stops at 6 and "C:\dl\"
      // remains.
      int cut = static_cast<int>(n);
      while (cut > 0 && out[cut - 1] != '\\' && out[cut - 1] != '/') --cut;
      out[cut] = 0;
      return cut > 0;
    }
    case 1:
      n = GetTempPathW(capacity, out);
      break;
    case 2:
    case 3:
      n = GetWindowsDirectoryW(out, capacity);
      // "C:\Windows" is cut to "C:" here, and the common ending below makes it "C:\".
      if (which == 3 && n >= 2) {
        out[2] = 0;  // "C:"
        n = 2;
      }
      break;
  }
  // Capacity - 1 leaves room for the separator that may be added as well as the terminating null.
  if (n == 0 || static_cast<int>(n) >= capacity - 1) return false;
  if (out[n - 1] != '\\') wideAppend(out, capacity, L"\\");
  return true;
}

// The order must match the case numbers in placeholderValue, and the count the loop in
// expandPlaceholders. The '\' belongs to the match because the value brings its own.
const wchar_t* const placeholders[] = {L"<StartDir>\\", L"<TempDir>\\", L"<WinDir>\\", L"<WinDisk>\\"};

}  // namespace

// Scans once from left to right; an inserted value is not scanned again. With leadingOnly,
// "<TempDir>\<WinDir>\a" keeps its second placeholder as plain text. On false, out may hold the
// part done so far.
bool expandPlaceholders(const wchar_t* text, bool leadingOnly, wchar_t* out, int capacity) {
  out[0] = 0;
  const wchar_t* p = text;
  bool first = true;
  while (*p) {
    int which = -1;
    if (first || !leadingOnly) {
      for (int i = 0; i < 4; ++i) {
        if (wideStartsWithNoCase(p, placeholders[i])) which = i;
      }
    }
    first = false;
    if (which >= 0) {
      wchar_t value[pathCapacity];
      if (!placeholderValue(which, value, pathCapacity) || !wideAppend(out, capacity, value)) return false;
      p += wideLength(placeholders[which]);
      continue;
    }
    if (!wideAppend(out, capacity, p, 1)) return false;
    ++p;
  }
  return true;
}

bool resolveTargetFolder(const wchar_t* path, bool expand, wchar_t* out, int capacity) {
  wchar_t expanded[pathCapacity];
  if (expand) {
    if (!expandPlaceholders(path, true, expanded, pathCapacity)) return false;
  } else if (!wideCopy(expanded, pathCapacity, path)) {
    return false;
  }
  // GetFullPathNameW does not accept an empty path, so the current directory is filled in first.
  if (!expanded[0]) {
    DWORD n = GetCurrentDirectoryW(pathCapacity, expanded);
    if (n == 0 || n >= static_cast<DWORD>(pathCapacity)) return false;
  }
  DWORD n = GetFullPathNameW(expanded, capacity, out, nullptr);
  // When the buffer is too small the call returns the size it needs, hence the test against
  // capacity.
  if (n == 0 || n >= static_cast<DWORD>(capacity)) return false;
  // No trailing separator, except for a root such as "C:\".
  while (n > 3 && (out[n - 1] == '\\' || out[n - 1] == '/')) out[--n] = 0;
  return true;
}

// The prefix switches off Windows' own clean-up of '/', "." and "..", so the path must already be
// in full form, as resolveTargetFolder leaves it. "\\server\share\x" loses its first two
// characters and becomes "\\?\UNC\server\share\x".
bool longPathForm(const wchar_t* absolute, wchar_t* out, int capacity) {
  out[0] = 0;
  if (absolute[0] == '\\' && absolute[1] == '\\') {
    if (absolute[2] == '?' || absolute[2] == '.') return wideAppend(out, capacity, absolute);
    return wideAppend(out, capacity, L"\\\\?\\UNC\\") && wideAppend(out, capacity, absolute + 2);
  }
  return wideAppend(out, capacity, L"\\\\?\\") && wideAppend(out, capacity, absolute);
}

namespace {

// The length of the path's root, which is never created: "C:\",
// "\\server\share\", "\\?\C:\" or "\\?\UNC\server\share\".
int rootLength(const wchar_t* path, int length) {
  // "\\?\C:\a" gives 4 + 3 = 7, and "\\srv\share\x" gives 12, just past the second separator after
  // the leading pair.
  int start = 0;
  if (length >= 4 && wideStartsWithNoCase(path, L"\\\\?\\")) {
    start = 4;
    if (!wideStartsWithNoCase(path + 4, L"UNC\\"))
      return length >= start + 3 && path[start + 1] == ':' ? start + 3 : start;
    start += 4;
  } else if (length >= 2 && path[1] == ':') {
    return 3;
  } else if (length >= 2 && path[0] == '\\' && path[1] == '\\') {
    start = 2;
  } else {
    return 0;
  }
  // server\share\ of a network path.
  int separators = 0;
  while (start < length && separators < 2) {
    if (path[start++] == '\\') ++separators;
  }
  return start;
}

}  // namespace

bool createFolders(const wchar_t* folder, WrittenItems* items) {
  wchar_t partial[pathCapacity];
  int length = wideLength(folder);
  if (length >= pathCapacity) return false;
  int start = rootLength(folder, length);
  for (int i = start; i <= length; ++i) {
    if (i < length && folder[i] != '\\' && folder[i] != '/') continue;
    if (i == start) continue;
    for (int k = 0; k < i; ++k) partial[k] = folder[k];
    partial[i] = 0;
    DWORD attributes = GetFileAttributesW(partial);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    // The journal hears of a folder before it is made.
    if (attributes == INVALID_FILE_ATTRIBUTES && !journalFolder(items, partial)) return false;
    killSeam();
    if (CreateDirectoryW(partial, nullptr)) {
      if (!rememberItem(items, partial, true)) return false;
      continue;
    }
    DWORD error = GetLastError();
    attributes = GetFileAttributesW(partial);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      SetLastError(error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error);
      return false;
    }
  }
  return true;
}
