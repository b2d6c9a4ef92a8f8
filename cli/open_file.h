// fopen for a UTF-8 path: the C library's natively, through the wide API
// on Windows (file_callbacks_posix.cpp, file_callbacks_win32.cpp). Apart
// from file_callbacks.h, so that the readers' verbs can use it too.
#pragma once

#include <cstdio>

std::FILE* cliOpenFile(const char* path, const char* mode);
