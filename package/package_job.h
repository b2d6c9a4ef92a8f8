// The job record and the file entry. Their byte images are what a history
// file holds, so every field has a fixed width and strings live in place.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t pathWidth = 260;
constexpr size_t captionWidth = 128;
constexpr size_t infoTextWidth = 256;
constexpr size_t passwordWidth = 64;

struct PackageJob {
  uint8_t magic[4];
  uint32_t seed;
  char lastPackageFolder[pathWidth];
  char packageFile[pathWidth];
  char lastSourceFolder[pathWidth];
  char password[passwordWidth];
  int32_t encrypt;
  char caption[captionWidth];
  char infoText[infoTextWidth];
  char extractPath[pathWidth];
  char command[pathWidth];
  int32_t removeAfterRun;
  int32_t fileCount;
};

static_assert(sizeof(PackageJob) == 1768, "PackageJob is the first 1,768 bytes of a history file");
static_assert(offsetof(PackageJob, seed) == 4, "PackageJob layout");
static_assert(offsetof(PackageJob, lastPackageFolder) == 8, "PackageJob layout");
static_assert(offsetof(PackageJob, packageFile) == 268, "PackageJob layout");
static_assert(offsetof(PackageJob, lastSourceFolder) == 528, "PackageJob layout");
static_assert(offsetof(PackageJob, password) == 788, "PackageJob layout");
static_assert(offsetof(PackageJob, encrypt) == 852, "PackageJob layout");
static_assert(offsetof(PackageJob, caption) == 856, "PackageJob layout");
static_assert(offsetof(PackageJob, infoText) == 984, "PackageJob layout");
static_assert(offsetof(PackageJob, extractPath) == 1240, "PackageJob layout");
static_assert(offsetof(PackageJob, command) == 1500, "PackageJob layout");
static_assert(offsetof(PackageJob, removeAfterRun) == 1760, "PackageJob layout");
static_assert(offsetof(PackageJob, fileCount) == 1764, "PackageJob layout");

// A FILETIME kept as its two 32-bit halves, so the record has no 8-byte
// alignment padding and keeps its 276-byte width on every compiler.
struct FileTime64 {
  uint32_t lowDateTime;
  uint32_t highDateTime;
};

struct FileEntry {
  int32_t iconIndex;
  uint32_t size;
  FileTime64 lastWriteTime;
  char path[pathWidth];
};

static_assert(sizeof(FileEntry) == 276, "FileEntry is a 276-byte history record");
static_assert(offsetof(FileEntry, size) == 4, "FileEntry layout");
static_assert(offsetof(FileEntry, lastWriteTime) == 8, "FileEntry layout");
static_assert(offsetof(FileEntry, path) == 16, "FileEntry layout");
