#include "extractor/written_items.h"

#include "extractor/wide_text.h"

namespace {

constexpr int shortNameCapacity = 24;  // 8 hex digits and a suffix

}  // namespace

struct WrittenItem {
  WrittenItem* previous;
  bool folder;
  bool placed;                       // the new file has its own name
  wchar_t part[shortNameCapacity];   // the part file's name in the file's folder
  wchar_t aside[shortNameCapacity];  // where the file it replaced waits ("" when none)
  wchar_t path[1];                   // the folder, or the file's own full path
};

namespace {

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

// Moves the file at the item's own name to a fresh name beside it.
bool setAside(WrittenItems* items, WrittenItem* item) {
  wchar_t aside[pathCapacity];
  for (int attempt = 0; attempt < 1000; ++attempt) {
    freshName(items, asideSuffix, item->aside);
    if (!besideFile(item->path, item->aside, aside)) break;
    if (MoveFileExW(item->path, aside, 0)) return true;
    if (!alreadyThere()) break;
  }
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
bool placeAll(WrittenItems* items, WrittenItem* first, wchar_t* failed) {
  for (WrittenItem* item = first; item; item = item->previous) {
    if (item->folder) continue;
    DWORD attributes = GetFileAttributesW(item->path);
    // A name listed twice finds its first version here and sets it aside
    // like any other file: the last one listed stays.
    if (attributes != INVALID_FILE_ATTRIBUTES && !setAside(items, item)) {
      wideCopy(failed, pathCapacity, item->path);
      return false;
    }
    wchar_t part[pathCapacity];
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
    if (!besideFile(finalPath, item->part, partPath)) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      break;
    }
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
  // Files first: a folder goes only once the files in it have gone.
  for (int pass = 0; pass < 2; ++pass) {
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
  // The list runs from the last item made; commit from the first.
  WrittenItem* first = reverse(items->last);
  bool ok = placeAll(items, first, failed);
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
    if (DeleteFileW(aside)) item->aside[0] = 0;
  }
  return true;
}
