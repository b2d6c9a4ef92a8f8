#include "extractor/written_items.h"

#include "extractor/wide_text.h"
#include "unpack/commit_journal.h"
#include "unpack/link_check.h"

namespace {

constexpr int shortNameCapacity = 24;  // 8 hex digits and a suffix
constexpr int cabinetLineCapacity = 300;  // a journal line: a stored name of 255 and a stem

}  // namespace

struct WrittenItem {
  WrittenItem* previous;
  bool folder;
  bool placed;                       // the new file has its own name
  wchar_t part[shortNameCapacity];   // the part file's name in the file's folder
  wchar_t aside[shortNameCapacity];  // where the file it replaced waits ("" when none)
  wchar_t path[1];                   // the folder, or the file's own full path
};

#ifdef TOLVEX_KILL_SEAM
void killSeam() {
  static bool read;
  static int left;
  if (!read) {
    wchar_t value[16];
    read = true;
    left = -1;
    if (GetEnvironmentVariableW(L"TOLVEX_KILL_AT", value, 16)) {
      left = 0;
      for (wchar_t* p = value; *p >= '0' && *p <= '9'; ++p) left = left * 10 + (*p - '0');
    }
  }
  if (left >= 0 && left-- == 0) ExitProcess(99);
}
#endif

namespace {

bool journalPath(const wchar_t* root, wchar_t* out) {
  return wideCopy(out, pathCapacity, root) && wideAppend(out, pathCapacity, L"~tolvex-journal");
}

bool writeJournal(HANDLE journal, const char* text, DWORD length) {
  killSeam();
  DWORD put = 0;
  return WriteFile(journal, text, length, &put, nullptr) && put == length;
}

// Appends the line of `kind` for `path` below the root to the journal,
// with the part's `stem` for 'p'. The line is put together in UTF-16 and
// converted once (the layout of journalLine in commit_journal.h, which the
// stub leaves out to stay small).
bool journalNote(WrittenItems* items, char kind, const wchar_t* stem, const wchar_t* path) {
  if (!items->journal) return true;
  wchar_t line[cabinetLineCapacity];
  char text[journalNameCapacity + 32];
  wchar_t head[3] = {static_cast<wchar_t>(kind), '\t', 0};
  bool fits = wideCopy(line, cabinetLineCapacity, head) &&
              (!stem || (wideAppend(line, cabinetLineCapacity, stem, 8) && wideAppend(line, cabinetLineCapacity, L"\t"))) &&
              wideAppend(line, cabinetLineCapacity, path + wideLength(items->root)) &&
              wideAppend(line, cabinetLineCapacity, L"\n");
  int n = fits ? WideCharToMultiByte(CP_UTF8, 0, line, -1, text, sizeof text, nullptr, nullptr) : 0;
  for (int i = 0; i < n; ++i) {
    if (text[i] == '\\') text[i] = '/';
  }
  return n > 1 && writeJournal(items->journal, text, n - 1);
}

WrittenItem* newItem(WrittenItems* items, const wchar_t* path, bool folder) {
  int length = wideLength(path);
  WrittenItem* item = static_cast<WrittenItem*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(WrittenItem) + length * sizeof(wchar_t)));
  if (!item) return nullptr;
  item->previous = items->last;
  item->folder = folder;
  for (int i = 0; i <= length; ++i) item->path[i] = path[i];
  items->last = item;
  return item;
}

// A fresh short name: eight hex digits, then `suffix`.
void freshName(WrittenItems* items, const wchar_t* suffix, wchar_t* name) {
  uint32_t value = (GetTickCount() ^ GetCurrentProcessId() << 16) + ++items->names;
  value *= 2654435761u;
  for (int i = 0; i < 8; ++i) name[i] = L"0123456789abcdef"[(value >> (28 - 4 * i)) & 15];
  name[8] = 0;
  wideAppend(name, shortNameCapacity, suffix);
}

// `leaf` in the folder of the file `path`.
bool besideFile(const wchar_t* path, const wchar_t* leaf, wchar_t* out) {
  int cut = wideLength(path);
  while (cut > 0 && path[cut - 1] != '\\') --cut;
  out[0] = 0;
  return wideAppend(out, pathCapacity, path, cut) && wideAppend(out, pathCapacity, leaf);
}

bool alreadyThere() {
  DWORD error = GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

WrittenItem* reverse(WrittenItem* item) {
  WrittenItem* reversed = nullptr;
  while (item) {
    WrittenItem* previous = item->previous;
    item->previous = reversed;
    reversed = item;
    item = previous;
  }
  return reversed;
}

// The set-aside name of a part: its eight digits with asideSuffix.
void asideOf(const wchar_t* part, wchar_t* aside) {
  aside[0] = 0;
  wideAppend(aside, shortNameCapacity, part, 8);
  wideAppend(aside, shortNameCapacity, asideSuffix);
}

// Moves the file at the item's own name to its set-aside name beside it.
bool setAside(WrittenItem* item) {
  wchar_t aside[pathCapacity];
  asideOf(item->part, item->aside);
  killSeam();
  if (besideFile(item->path, item->aside, aside) && MoveFileExW(item->path, aside, 0)) return true;
  item->aside[0] = 0;
  return false;
}

// Undoes the commit of every item that got that far, last first: the new
// file back to its part name, the set-aside file back to its own name. A
// set-aside file that cannot go back stays where it is, with its data.
void rollBack(WrittenItem* last) {
  for (WrittenItem* item = last; item; item = item->previous) {
    if (item->folder) continue;
    wchar_t other[pathCapacity];
    if (item->placed && besideFile(item->path, item->part, other) && MoveFileExW(item->path, other, 0))
      item->placed = false;
    if (item->aside[0] && !item->placed && besideFile(item->path, item->aside, other) &&
        MoveFileExW(other, item->path, 0))
      item->aside[0] = 0;
  }
}

// Moves every part file to its name; false at the first failure.
bool placeAll(WrittenItem* first, wchar_t* failed) {
  for (WrittenItem* item = first; item; item = item->previous) {
    if (item->folder) continue;
    DWORD attributes = GetFileAttributesW(item->path);
    // A name listed twice finds its first version here and sets it aside
    // like any other file: the last one listed stays.
    if (attributes != INVALID_FILE_ATTRIBUTES && !setAside(item)) {
      wideCopy(failed, pathCapacity, item->path);
      return false;
    }
    wchar_t part[pathCapacity];
    killSeam();
    if (!besideFile(item->path, item->part, part) || !MoveFileExW(part, item->path, 0)) {
      wideCopy(failed, pathCapacity, item->path);
      return false;
    }
    item->placed = true;
  }
  return true;
}

}  // namespace

bool rememberItem(WrittenItems* items, const wchar_t* path, bool folder) {
  return newItem(items, path, folder) != nullptr;
}

HANDLE createPartFile(WrittenItems* items, const wchar_t* finalPath, wchar_t* partPath) {
  WrittenItem* item = newItem(items, finalPath, false);
  if (!item) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  for (int attempt = 0; attempt < 1000; ++attempt) {
    freshName(items, partSuffix, item->part);
    wchar_t aside[shortNameCapacity];
    asideOf(item->part, aside);
    // A stem whose set-aside name is taken is passed over.
    bool fits = besideFile(finalPath, aside, partPath);
    if (fits && GetFileAttributesW(partPath) != INVALID_FILE_ATTRIBUTES) continue;
    if (!fits || !besideFile(finalPath, item->part, partPath)) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      break;
    }
    if (!journalNote(items, 'p', item->part, finalPath)) break;
    killSeam();
    HANDLE file = CreateFileW(partPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    if (!alreadyThere()) break;
  }
  // Nothing was made: forget the item again.
  DWORD error = GetLastError();
  items->last = item->previous;
  HeapFree(GetProcessHeap(), 0, item);
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

void removeItems(WrittenItems* items) {
  // Files first, then the journal: a folder goes only once the files in
  // it have gone.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) endJournal(items);
    for (WrittenItem* item = items->last; item; item = item->previous) {
      if (item->folder != (pass == 1)) continue;
      if (item->folder) {
        RemoveDirectoryW(item->path);
        continue;
      }
      wchar_t part[pathCapacity];
      const wchar_t* path = item->path;
      if (!item->placed) {
        if (!besideFile(item->path, item->part, part)) continue;
        path = part;
      }
      SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(path);
    }
  }
  forgetItems(items);
}

void forgetItems(WrittenItems* items) {
  while (items->last) {
    WrittenItem* previous = items->last->previous;
    HeapFree(GetProcessHeap(), 0, items->last);
    items->last = previous;
  }
}

bool commitFiles(WrittenItems* items, wchar_t* failed) {
  failed[0] = 0;
  // Nothing moves unless every file can go where it belongs.
  for (WrittenItem* item = items->last; item; item = item->previous) {
    if (item->folder) continue;
    DWORD attributes = GetFileAttributesW(item->path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      wideCopy(failed, pathCapacity, item->path);
      SetLastError(ERROR_DIRECTORY);
      return false;
    }
  }
  // From here on a killed extraction is finished by the next one.
  if (items->journal && !writeJournal(items->journal, journalCommitLine, sizeof journalCommitLine - 1)) return false;
  // The list runs from the last item made; commit from the first.
  WrittenItem* first = reverse(items->last);
  bool ok = placeAll(first, failed);
  DWORD error = GetLastError();
  items->last = reverse(first);
  if (!ok) {
    rollBack(items->last);
    SetLastError(error);
    return false;
  }
  for (WrittenItem* item = items->last; item; item = item->previous) {
    wchar_t aside[pathCapacity];
    if (item->folder || !item->aside[0] || !besideFile(item->path, item->aside, aside)) continue;
    SetFileAttributesW(aside, FILE_ATTRIBUTE_NORMAL);
    killSeam();
    if (DeleteFileW(aside)) item->aside[0] = 0;
  }
  return true;
}

bool startJournal(WrittenItems* items, const wchar_t* root) {
  wchar_t path[pathCapacity];
  items->root = root;
  killSeam();
  HANDLE journal = journalPath(root, path) ? CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)
                                           : INVALID_HANDLE_VALUE;
  if (journal == INVALID_HANDLE_VALUE) return false;
  items->journal = journal;
  if (writeJournal(journal, journalHeaderLine, sizeof journalHeaderLine - 1)) return true;
  endJournal(items);
  return false;
}

bool journalFolder(WrittenItems* items, const wchar_t* path) { return journalNote(items, 'd', nullptr, path); }

void endJournal(WrittenItems* items) {
  if (!items->journal) return;
  wchar_t path[pathCapacity];
  CloseHandle(items->journal);
  items->journal = nullptr;
  killSeam();
  if (journalPath(items->root, path)) DeleteFileW(path);
}

namespace {

// Recovery's view of the target: names relative to it, as the journal
// holds them, turned into full paths.
struct Recovery {
  const wchar_t* root;
  wchar_t a[pathCapacity];
  wchar_t b[pathCapacity];
};

bool fullPath(const wchar_t* root, const char* relative, wchar_t* out) {
  if (!wideCopy(out, pathCapacity, root)) return false;
  int at = wideLength(out);
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, relative, -1, out + at, pathCapacity - at) <= 0) return false;
  for (wchar_t* p = out + at; *p; ++p) {
    if (*p == '/') *p = '\\';
  }
  return true;
}

int recoveryKind(void* context, const char* relative) {
  Recovery* r = static_cast<Recovery*>(context);
  if (!fullPath(r->root, relative, r->a)) return 3;
  DWORD attributes = GetFileAttributesW(r->a);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return 3;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 2;
  return linkOnTheWay(r->a, wideLength(r->root)) ? 3 : 1;
}

bool recoveryRename(void* context, const char* from, const char* to) {
  Recovery* r = static_cast<Recovery*>(context);
  killSeam();
  return fullPath(r->root, from, r->a) && fullPath(r->root, to, r->b) && MoveFileExW(r->a, r->b, 0);
}

// Removes a file or, for the folders the journal names, an empty folder.
bool recoveryRemove(void* context, const char* relative) {
  Recovery* r = static_cast<Recovery*>(context);
  if (!fullPath(r->root, relative, r->a)) return false;
  SetFileAttributesW(r->a, FILE_ATTRIBUTE_NORMAL);
  killSeam();
  return DeleteFileW(r->a) || RemoveDirectoryW(r->a);
}

}  // namespace

bool recoverTarget(const wchar_t* root, wchar_t* failed) {
  journalPath(root, failed);
  if (GetFileAttributesW(failed) == INVALID_FILE_ATTRIBUTES) return true;
  // Not shared while it is worked on: another extraction there fails to
  // open it. Never a link: deleting it would delete what it names.
  HANDLE h = linkOnTheWay(failed, wideLength(root))
                 ? INVALID_HANDLE_VALUE
                 : CreateFileW(failed, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  static Recovery r;  // zeroed memory, no space in the file
  DWORD size = GetFileSize(h, nullptr), got = 0;
  char* text = size < (1u << 30) ? static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size + 1)) : nullptr;
  JournalOutcome outcome = journalDamaged;
  char name[journalNameCapacity];
  if (text && ReadFile(h, text, size, &got, nullptr) && got == size) {
    r.root = root;
    static const JournalFiles files{&r, recoveryKind, recoveryRename, recoveryRemove, recoveryRemove};
    outcome = recoverJournal(text, size, files, name);
  }
  CloseHandle(h);
  if (text) HeapFree(GetProcessHeap(), 0, text);
  if (outcome == journalFinished || outcome == journalUndone) {
    killSeam();
    DeleteFileW(failed);
    failed[0] = 0;
    return true;
  }
  if (outcome == journalStuck) fullPath(root, name, failed);
  SetLastError(ERROR_CANT_ACCESS_FILE);
  return false;
}