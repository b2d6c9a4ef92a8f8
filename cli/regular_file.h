// Opening a file the input names (the next cabinet of a set) only when it
// is a regular file, without waiting on one that is not (a FIFO, a
// device). Implemented beside the platform's file callbacks
// (file_callbacks_posix.cpp, file_callbacks_win32.cpp).
#pragma once

#include <cstdio>
#include <string>

enum RegularOpen { regularOpened, regularCannotOpen, regularNotRegular };

// regularOpened with *file open for reading; otherwise nothing is open
// and, for regularCannotOpen, *problem says why.
RegularOpen cliOpenRegular(const char* path, std::FILE** file, std::string* problem);
