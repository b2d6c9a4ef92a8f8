// The extraction's file operations over the wide Win32 API, on the
// "\\?\" form of the target's absolute path so that full paths up to the
// system's 32,767 characters work. No folder below the target that is a
// reparse point (a link or junction) is entered, part files are created
// with CREATE_NEW and without following a reparse point, and times and
// attributes are set through the open handle.
// SetFileInformationByHandle came with Windows Vista.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#include <windows.h>

#include <cstdio>
#include <vector>

#include "cli/extract_files.h"
#include "cli/file_callbacks.h"
#include "cli/text_convert.h"
#include "unpack/commit_journal.h"
#include "unpack/link_check.h"

struct TargetFolder::State {
  std::string shownRoot;              // as the user named it
  std::wstring root;                  // "\\?\" form, no trailing separator
  std::vector<std::wstring> created;  // folders open() made, outermost first
  HANDLE file = INVALID_HANDLE_VALUE;
  HANDLE journal = INVALID_HANDLE_VALUE;
  std::string fileShown;
  uint32_t counter = 0;
  uint32_t salt = 0;
};

namespace {

std::string withError(const std::string& what, DWORD error) {
  std::string text = cliErrorText(static_cast<int>(error));
  return text.empty() ? what : what + ": " + text;
}

std::wstring wideRelative(const std::string& relative) {
  std::wstring wide = wideFromUtf8(relative);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

// Where the path's first folder below its root starts: after "\\?\C:\" or
// "\\?\UNC\server\share\".
size_t firstFolderAt(const std::wstring& path) {
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    size_t at = path.find(L'\\', 8);
    at = at == std::wstring::npos ? path.size() : path.find(L'\\', at + 1);
    return at == std::wstring::npos ? path.size() : at + 1;
  }
  return path.size() >= 7 && path[5] == L':' ? 7 : 4;
}

bool isLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

TargetFolder::TargetFolder() : state_(new State) {
  state_->salt = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
}

TargetFolder::~TargetFolder() {
  abandon();
  if (state_->journal != INVALID_HANDLE_VALUE) CloseHandle(state_->journal);
}

bool TargetFolder::open(const std::string& path, std::string* problem) {
  state_->shownRoot = path;
  while (state_->shownRoot.size() > 1 && (state_->shownRoot.back() == '\\' || state_->shownRoot.back() == '/'))
    state_->shownRoot.pop_back();
  std::wstring wide = wideFromUtf8(path);
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::vector<wchar_t> full(n + 1);
  if (wide.empty() || n == 0 || GetFullPathNameW(wide.c_str(), n + 1, full.data(), nullptr) == 0) {
    *problem = withError("cannot use the folder " + path, GetLastError());
    return false;
  }
  std::wstring root = full.data();
  if (root.compare(0, 4, L"\\\\?\\") != 0)
    root = root.compare(0, 2, L"\\\\") == 0 ? L"\\\\?\\UNC\\" + root.substr(2) : L"\\\\?\\" + root;
  size_t first = firstFolderAt(root);
  while (root.size() > first && root.back() == L'\\') root.pop_back();
  state_->root = root;
  for (size_t at = first; at < root.size();) {
    size_t end = root.find(L'\\', at);
    if (end == std::wstring::npos) end = root.size();
    std::wstring folder = root.substr(0, end);
    if (CreateDirectoryW(folder.c_str(), nullptr)) {
      state_->created.push_back(folder);
    } else {
      DWORD error = GetLastError();
      DWORD attributes = GetFileAttributesW(folder.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *problem = withError("cannot create the folder " + utf8FromWide(folder.substr(4)),
                             error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error);
        return false;
      }
    }
    at = end + 1;
  }
  return true;
}

void TargetFolder::removeCreatedRoot() {
  for (auto it = state_->created.rbegin(); it != state_->created.rend(); ++it) RemoveDirectoryW(it->c_str());
  state_->created.clear();
}

namespace {

// `leaf` in the folder `folder` (a drive's root ends in its separator already).
std::wstring child(const std::wstring& folder, const std::wstring& leaf) {
  return folder + (folder.back() == L'\\' ? L"" : L"\\") + leaf;
}

// The full path of `relative`, provided no folder on the way below the
// root is a reparse point; empty (with the error set) otherwise.
std::wstring reach(const std::wstring& root, const std::string& relative) {
  std::wstring path = root;
  std::wstring rest = wideRelative(relative);
  if (!relative.empty() && rest.empty()) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return std::wstring();
  }
  for (size_t at = 0; at < rest.size();) {
    size_t end = rest.find(L'\\', at);
    bool last = end == std::wstring::npos;
    if (last) end = rest.size();
    path = child(path, rest.substr(at, end - at));
    if (!last && isLink(GetFileAttributesW(path.c_str()))) {
      SetLastError(ERROR_CANT_ACCESS_FILE);
      return std::wstring();
    }
    at = end + 1;
  }
  return path;
}

}  // namespace

bool TargetFolder::checkNoLink(const std::string& relative, std::string* problem) {
  std::wstring rest = wideRelative(relative);
  std::vector<wchar_t> path(state_->root.begin(), state_->root.end());
  if (path.back() != L'\\') path.push_back(L'\\');
  size_t relativeAt = path.size();
  path.insert(path.end(), rest.begin(), rest.end());
  path.push_back(0);
  int link = linkOnTheWay(path.data(), static_cast<int>(state_->root.size()));
  if (link == 0) return true;
  size_t inRelative = static_cast<size_t>(link) - relativeAt;
  *problem = "refused: " + shown(utf8FromWide(rest.substr(0, inRelative))) + " is a link";
  return false;
}

bool TargetFolder::makeFolder(const std::string& relative, bool* made, std::string* problem) {
  *made = false;
  std::wstring path = reach(state_->root, relative);
  if (path.empty()) {
    *problem = "refused: a folder on the way to " + shown(relative) + " is a link";
    return false;
  }
  if (CreateDirectoryW(path.c_str(), nullptr)) {
    *made = true;
    return true;
  }
  DWORD error = GetLastError();
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (isLink(attributes)) {
    *problem = "refused: " + shown(relative) + " is a link";
    return false;
  }
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *problem = error == ERROR_ALREADY_EXISTS
                   ? "cannot create the folder " + shown(relative) + ": a file of that name is in the way"
                   : withError("cannot create " + shown(relative), error);
    return false;
  }
  return true;
}

bool TargetFolder::createPart(const std::string& folder, const std::function<bool(const std::string& stem)>& note,
                              std::string* name, std::string* problem) {
  abandon();
  std::wstring base = reach(state_->root, folder);
  if (base.empty()) {
    *problem = "refused: a folder on the way to " + shown(folder) + " is a link";
    return false;
  }
  DWORD error = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char stem[16];
    uint32_t value = (state_->salt + ++state_->counter) * 2654435761u;
    std::snprintf(stem, sizeof stem, "%08x", static_cast<unsigned>(value));
    std::string leaf = std::string(stem) + journalPartSuffix;
    std::wstring path = child(base, wideFromUtf8(leaf));
    std::wstring aside = child(base, wideFromUtf8(std::string(stem) + journalAsideSuffix));
    if (GetFileAttributesW(aside.c_str()) != INVALID_FILE_ATTRIBUTES ||
        GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
      continue;
    if (!note(stem)) return false;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      state_->file = h;
      *name = leaf;
      state_->fileShown = shown(joinRelative(folder, leaf));
      return true;
    }
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  *problem = withError("cannot create a file in " + shown(folder), error);
  return false;
}

bool TargetFolder::write(const uint8_t* data, uint32_t length, std::string* problem) {
  DWORD put = 0;
  if (!WriteFile(state_->file, data, length, &put, nullptr) || put != length) {
    DWORD error = GetLastError();
    *problem = withError("cannot write " + state_->fileShown, error ? error : ERROR_DISK_FULL);
    return false;
  }
  return true;
}

bool TargetFolder::finish(uint16_t date, uint16_t time, uint16_t attributes, std::string* problem) {
  HANDLE h = state_->file;
  state_->file = INVALID_HANDLE_VALUE;
  FILETIME local, utc;
  if (DosDateTimeToFileTime(date, time, &local) && LocalFileTimeToFileTime(&local, &utc))
    SetFileTime(h, &utc, nullptr, &utc);
  FILE_BASIC_INFO basic{};
  basic.FileAttributes =
      attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  if (!basic.FileAttributes) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
  if (!CloseHandle(h)) {
    *problem = withError("cannot write " + state_->fileShown, GetLastError());
    return false;
  }
  return true;
}

void TargetFolder::abandon() {
  if (state_->file != INVALID_HANDLE_VALUE) CloseHandle(state_->file);
  state_->file = INVALID_HANDLE_VALUE;
}

EntryKind TargetFolder::kind(const std::string& relative) {
  std::wstring path = reach(state_->root, relative);
  if (path.empty()) return entryLink;
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return entryMissing;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return entryLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return entryFolder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return entryOther;
  // A link to a file, as Wine shows one: a plain file that lies elsewhere.
  std::vector<wchar_t> buffer(path.begin(), path.end());
  buffer.push_back(0);
  if (linkOnTheWay(buffer.data(), static_cast<int>(state_->root.size()))) return entryLink;
  return entryFile;
}

bool TargetFolder::rename(const std::string& folder, const std::string& from, const std::string& to,
                          std::string* problem) {
  std::wstring a = reach(state_->root, joinRelative(folder, from));
  std::wstring b = reach(state_->root, joinRelative(folder, to));
  if (!a.empty() && !b.empty() && MoveFileExW(a.c_str(), b.c_str(), 0)) return true;
  *problem = withError("cannot rename " + shown(joinRelative(folder, from)) + " to " + shown(joinRelative(folder, to)),
                       GetLastError());
  return false;
}

bool TargetFolder::remove(const std::string& relative) {
  std::wstring path = reach(state_->root, relative);
  if (path.empty()) return false;
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteFileW(path.c_str()) != 0;
}

bool TargetFolder::removeFolder(const std::string& relative) {
  std::wstring path = reach(state_->root, relative);
  return !path.empty() && RemoveDirectoryW(path.c_str());
}

std::string TargetFolder::shown(const std::string& relative) const {
  if (relative.empty()) return state_->shownRoot;
  std::string text = state_->shownRoot + "\\" + relative;
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

namespace {

std::wstring journalPath(const std::wstring& root) { return child(root, wideFromUtf8(journalName)); }

}  // namespace

bool TargetFolder::createJournal(std::string* problem) {
  // Not shared: no other extraction can take it while this one runs.
  HANDLE h = CreateFileW(journalPath(state_->root).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *problem = withError("cannot create the journal " + shown(journalName), GetLastError());
    return false;
  }
  state_->journal = h;
  return true;
}

bool TargetFolder::appendJournal(const std::string& text, bool flush, std::string* problem) {
  DWORD put = 0;
  bool ok = WriteFile(state_->journal, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) &&
            put == text.size() && (!flush || FlushFileBuffers(state_->journal));
  if (!ok) *problem = withError("cannot write the journal " + shown(journalName), GetLastError());
  return ok;
}

JournalPresence TargetFolder::readJournal(std::string* text, std::string* problem) {
  std::wstring path = journalPath(state_->root);
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND) return journalAbsent;
  std::vector<wchar_t> buffer(path.begin(), path.end());
  buffer.push_back(0);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      linkOnTheWay(buffer.data(), static_cast<int>(state_->root.size()))) {
    *problem = "refused: " + shown(journalName) + " is not a journal of an extraction (a link, or no file)";
    return journalUnreadable;
  }
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    *problem = error == ERROR_SHARING_VIOLATION ? "another extraction into " + shown("") + " is running"
                                                : withError("cannot open " + shown(journalName), error);
    return journalUnreadable;
  }
  text->clear();
  char chunk[65536];
  DWORD got = 0;
  BOOL ok;
  while ((ok = ReadFile(h, chunk, sizeof chunk, &got, nullptr)) && got > 0 && text->size() < (1u << 30))
    text->append(chunk, got);
  if (!ok) {
    *problem = withError("cannot read " + shown(journalName), GetLastError());
    CloseHandle(h);
    return journalUnreadable;
  }
  state_->journal = h;
  return journalPresent;
}

void TargetFolder::removeJournal() {
  if (state_->journal == INVALID_HANDLE_VALUE) return;
  CloseHandle(state_->journal);
  state_->journal = INVALID_HANDLE_VALUE;
  DeleteFileW(journalPath(state_->root).c_str());
}
