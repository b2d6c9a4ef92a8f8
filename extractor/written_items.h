// The files and folders the extractor wrote, in order, so that a failed or
// cancelled extraction, and removal after the command, take away exactly
// what it made and nothing else.
#pragma once

#include <windows.h>

struct WrittenItem;

struct WrittenItems {
  WrittenItem* last;
};

// Remembers a path; false when there is no memory (the caller then stops,
// so that nothing is written that could not be removed).
bool rememberItem(WrittenItems* items, const wchar_t* path, bool folder);

// Deletes the remembered files, then removes the remembered folders, last
// made first (a folder that is not empty stays). Forgets everything.
void removeItems(WrittenItems* items);

// Files are written under their name with `partSuffix` appended and only
// take their own names once every file has been written, so that a failed
// extraction never destroys a file that was there before. Renames each
// remembered file, first written first, replacing what is there; false
// (with the system's error set) when one cannot be renamed.
constexpr wchar_t partSuffix[] = L"~tolvex-part";
bool commitFiles(WrittenItems* items);

// Forgets everything without deleting.
void forgetItems(WrittenItems* items);
