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
