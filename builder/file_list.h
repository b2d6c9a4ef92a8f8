// The Files page's list control, the one home of the job's file list: one
// row per file, each owning a FileEntry as its item data.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "package/package_job.h"

// Adds `path` when it is a file that is not listed yet (compared without
// regard to case) and can be opened; "Error opening file %s" otherwise for
// a file that cannot be opened, silence for the rest.
void addFileToList(HWND filesPage, const char* path);

int fileListCount(HWND filesPage);

// The Files page's Next rule on its fields and list, and the buttons it
// gives: Back and Next, or Back alone.
bool filesPageNextAllowed(HWND filesPage);
void updateFilesButtons(HWND filesPage);
// The entry of row `row`, or null.
FileEntry* fileListEntry(HWND filesPage, int row);
// The first-column text (the file's display name) of row `row`.
void fileListRowText(HWND filesPage, int row, char* out, int size);
// Deletes every row; each deletion frees its entry (LVN_DELETEITEM).
void clearFileList(HWND filesPage);
// The width a list cell needs to show `text` whole in the list's font.
int listCellWidth(HWND list, const char* text);
// The Files page's handler of LVN_DELETEITEM.
void freeDeletedEntry(const NMLISTVIEW* item);
