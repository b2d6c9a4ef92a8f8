// Where the package unpacks to: the placeholders of the package's path and
// command, and the folders created on the way (remembered, so that they
// can be removed again).
#pragma once

#include "extractor/written_items.h"
#include "extractor/wide_text.h"

// Replaces "<StartDir>\" (the folder holding the package), "<TempDir>\",
// "<WinDir>\" and "<WinDisk>\" (the root of the Windows disk) in `text`:
// only at its start when `leadingOnly`, else wherever they stand.
bool expandPlaceholders(const wchar_t* text, bool leadingOnly, wchar_t* out, int capacity);

// The absolute target folder for the package's path (empty: the current
// directory) or for the folder given with /D, without a trailing '\'
// (except a drive root).
bool resolveTargetFolder(const wchar_t* path, bool expand, wchar_t* out, int capacity);

// The "\\?\" form of an absolute path ("\\?\UNC\" for a network path),
// with which the wide file calls take paths up to 32,767 characters.
bool longPathForm(const wchar_t* absolute, wchar_t* out, int capacity);

// Creates `folder` and every missing folder above it, recording each one
// it created. False (with the system's error set) when one cannot be made.
bool createFolders(const wchar_t* folder, WrittenItems* items);
