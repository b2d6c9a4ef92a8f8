// Opening an input (a package, the next cabinet of a set) only when it is
// a regular file, without waiting on one that is not (a FIFO, a device).
// Implemented beside the platform's file callbacks
// (file_callbacks_posix.cpp, file_callbacks_win32.cpp).
#pragma once

#include <cstdio>
#include <string>

enum RegularOpen { regularOpened, regularCannotOpen, regularNotRegular, regularOutside };

// regularOpened with *file open for reading; otherwise nothing is open
// and, for regularCannotOpen, *problem says why.
RegularOpen cliOpenRegular(const char* path, std::FILE** file, std::string* problem);
// The same for the file `name` in `folder` (empty, or ending in its
// separator), where a link is followed only to a file of that same
// folder: regularOutside for one that leads elsewhere.
RegularOpen cliOpenRegularIn(const std::string& folder, const char* name, std::FILE** file, std::string* problem);
