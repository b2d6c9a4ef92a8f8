#include "extractor/written_items.h"

#include "extractor/wide_text.h"

struct WrittenItem {
  WrittenItem* previous;
  bool folder;
  wchar_t path[1];
};

bool rememberItem(WrittenItems* items, const wchar_t* path, bool folder) {
  int length = wideLength(path);
  WrittenItem* item = static_cast<WrittenItem*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(WrittenItem) + length * sizeof(wchar_t)));
  if (!item) return false;
  item->previous = items->last;
  item->folder = folder;
  for (int i = 0; i <= length; ++i) item->path[i] = path[i];
  items->last = item;
  return true;
}

void removeItems(WrittenItems* items) {
  // Files first: a folder goes only once the files in it have gone.
  for (int pass = 0; pass < 2; ++pass) {
    for (WrittenItem* item = items->last; item; item = item->previous) {
      if (item->folder != (pass == 1)) continue;
      if (item->folder) {
        RemoveDirectoryW(item->path);
      } else {
        SetFileAttributesW(item->path, FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(item->path);
      }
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

namespace {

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

// Gives one part file its own name.
bool commitFile(WrittenItem* item) {
  if (item->folder) return true;
  int length = wideLength(item->path);
  int suffix = wideLength(partSuffix);
  if (length <= suffix) return true;
  wchar_t* cut = item->path + length - suffix;
  if (!wideStartsWithNoCase(cut, partSuffix)) return true;  // committed already
  wchar_t final[pathCapacity];
  for (int i = 0; i < length - suffix; ++i) final[i] = item->path[i];
  final[length - suffix] = 0;
  SetFileAttributesW(final, FILE_ATTRIBUTE_NORMAL);
  if (!MoveFileExW(item->path, final, MOVEFILE_REPLACE_EXISTING)) {
    // A name listed twice: its part file was committed by the first entry.
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  }
  *cut = 0;
  return true;
}

}  // namespace

bool commitFiles(WrittenItems* items) {
  // The list runs from the last item made; commit from the first.
  WrittenItem* first = reverse(items->last);
  bool ok = true;
  for (WrittenItem* item = first; item && ok; item = item->previous) ok = commitFile(item);
  DWORD error = GetLastError();
  items->last = reverse(first);
  SetLastError(error);
  return ok;
}
