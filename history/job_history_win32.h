// Saving and loading the wizard's job as a history file, and the history
// menu of the Files page. The file layout itself is history_file.h.
#pragma once

#include <windows.h>

#include "builder/app_state.h"

// Writes AppState.job and the Files page's list to `path`. 1 on success,
// 0 on failure, and then no file is left behind.
int saveJobHistory(AppState* app, const char* path);

// Replaces the Files page's list and AppState.job by those of the file.
// 1 on success. On failure the job is unchanged; the list is empty when the
// header had been accepted, unchanged otherwise.
int loadJobHistory(AppState* app, const char* path);

// programFolder + "History" (no separator at the end). False if too long.
bool historyFolder(char out[MAX_PATH]);

// Appends the history files to the pop-up `menu` with commands 4200 + i and
// removes the "No History" placeholder when at least one was added.
// Returns the number added.
int historyMenuEntries(HMENU menu);
// The path of the history file of entry `index`, found by the same listing.
// False when there are fewer entries now.
bool historyEntryPath(int index, char out[MAX_PATH]);

// Deletes a history file that failed to load. Only a file named like a
// history file inside the history folder is deleted, so a damaged setting
// can never remove anything else.
void deleteHistoryFile(const char* path);
