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
// The per-user history folder, for a program folder the user may not write
// (under Program Files without elevation): %LOCALAPPDATA%\Tolvex\History.
bool userHistoryFolder(char out[MAX_PATH]);
// The folder that stands for %LOCALAPPDATA% in userHistoryFolder: the
// system's unless a test sets one of its own (null: the system's again).
void setUserDataFolder(const char* folder);

// Saves the job as `jobName` in the History folder beside the program, or,
// where that folder cannot be created or written, in the per-user one. A
// save that fails for another reason (the file itself read-only or held
// open) fails there, as it would without the per-user folder.
// `historyFile` is set to each path before it is tried; `tried` gets the
// last one (empty when none fitted). 1 on success, 0 (with the system's
// error kept) on failure.
int saveJobHistoryNamed(AppState* app, const char* jobName, char tried[pathWidth]);

// How history files are created for writing: the system's CreateFileA
// unless a test sets another (to play a folder that may not be written).
using HistoryFileCreator = HANDLE (*)(const char* path);
void setHistoryFileCreator(HistoryFileCreator creator);

// Appends the history files of both folders (the program's first) to the
// pop-up `menu` with commands 4200 + i and
// removes the "No History" placeholder when at least one was added.
// Returns the number added.
int historyMenuEntries(HMENU menu);
// The path of the history file of entry `index`, found by the same listing.
// False when there are fewer entries now.
bool historyEntryPath(int index, char out[MAX_PATH]);

// Deletes a history file that failed to load. Only a file named like a
// history file inside one of the two history folders is deleted, so a
// damaged setting can never remove anything else.
void deleteHistoryFile(const char* path);
