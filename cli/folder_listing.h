// What the tree walk of cab and build asks of the file system: the kind,
// size and time of a path, and the entries of a folder. Implemented for
// each platform (folder_listing_posix.cpp, folder_listing_win32.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum EntryKind {
  entryMissing,       // absent, or a link whose target is absent
  entryFile,          // a regular file, or a link to one
  entryFolder,
  entryLinkToFolder,  // a symbolic link (or junction) to a folder
  entryOther,         // a device, a FIFO, a socket
};

struct PathInfo {
  EntryKind kind = entryMissing;
  uint64_t size = 0;
  int64_t modified = 0;  // seconds since 1970-01-01 UTC
};

// The path's kind, size and modification time. With `followLink` a link
// reports what it names (a link to a folder is then entryFolder).
PathInfo pathInfo(const std::string& path, bool followLink);

// The names in `folder` (without "." and ".."), in byte order so that a
// tree gives the same list on every file system. False, with the reason
// in *problem, when the folder cannot be read.
bool folderEntries(const std::string& folder, std::vector<std::string>* names, std::string* problem);

// Do the two paths name one file (the same one through another name or a
// link too)? False when either cannot be looked at.
bool sameFile(const std::string& a, const std::string& b);

// The separator the platform's paths take between folders when one is added.
extern const char pathSeparator;

// A file argument with '*' or '?' in its last part, expanded as Windows
// programs do (the shell leaves that to them there): the matching names
// in their folder, in byte order, or the argument itself when nothing
// matches. Natively the shell has done it: the argument as it is.
std::vector<std::string> expandFileArgument(const std::string& argument);
