// Path helpers shared by the builder, the setup program and the CLI. They
// work on ANSI paths in fixed buffers, the way every path of a job is kept.
#pragma once

#include <cstddef>

// The part of a path after its last '/', '\' or ':' (the whole path when it
// has none). Points into the argument.
const char* fileNamePart(const char* path);

// Cuts `path` in place right after its last '\' or '/', keeping the
// separator; a path without one becomes empty.
void folderPart(char* path);

// Appends '\' to a non-empty path that does not already end in '\' or '/',
// provided it fits: `size` is the buffer's size including the NUL.
void addBackslash(char* path, size_t size);

#ifdef _WIN32
// The folder of the running program, ending in its separator, in `buffer`
// of `size` bytes. Returns the length, 0 on failure.
size_t programFolder(char* buffer, size_t size);
#endif
