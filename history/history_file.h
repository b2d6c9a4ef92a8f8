// The byte layout of history files (*.tlh): a 1,768-byte header that is the
// job record with bytes 8..1,767 scrambled under the seed at offset 4,
// followed by one plain 276-byte record per file. Portable: the wizard, the
// command-line builder and the fuzz target read and write through it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "package/package_job.h"

constexpr size_t historyHeaderSize = 1768;
constexpr size_t historyRecordSize = 276;
constexpr size_t historyScrambledOffset = 8;
constexpr size_t historyScrambledSize = historyHeaderSize - historyScrambledOffset;
constexpr char historyMagic[4] = {'T', 'L', 'V', 'H'};
constexpr char historyExtension[] = ".tlh";
constexpr char historyFolderName[] = "History";

// The header of a history file for `job`: magic, `seed`, `fileCount`, and
// the password field written as zeros so no password reaches the disk.
void encodeHistoryHeader(const PackageJob& job, uint32_t seed, uint32_t fileCount,
                         uint8_t out[historyHeaderSize]);
void encodeHistoryRecord(const FileEntry& entry, uint8_t out[historyRecordSize]);

// Decodes a header: false (and `job` untouched) when the magic is not
// "TLVH". Every string field comes back NUL-terminated inside its width,
// whatever the file held; the file count is in `job->fileCount`.
bool decodeHistoryHeader(const uint8_t in[historyHeaderSize], PackageJob* job);
// Decodes a record; the path comes back NUL-terminated within 260 bytes.
void decodeHistoryRecord(const uint8_t in[historyRecordSize], FileEntry* entry);

// A byte source: fills up to `count` bytes, returns how many (0 at the end),
// or -1 on failure.
using HistoryReadFn = long (*)(void* context, void* buffer, uint32_t count);
struct HistoryReader {
  HistoryReadFn read;
  void* context;
};

// Reads and decodes the header; false when fewer than 1,768 bytes come or
// the magic is wrong (then `job` is untouched).
bool readHistoryHeader(const HistoryReader& reader, PackageJob* job);
// Reads the next record; false when it is missing or incomplete.
bool readHistoryRecord(const HistoryReader& reader, FileEntry* entry);

// Parses a whole history file held in memory: the job and each file's path
// in order, handed to `onPath`. True when the header is sound and all the
// records its file count announces are complete; bytes after them are
// ignored. On false, `job` may have been filled but must not be used.
using HistoryPathFn = void (*)(void* context, const char* path);
bool parseHistoryImage(const uint8_t* data, size_t size, PackageJob* job, HistoryPathFn onPath,
                       void* context);

// A directory entry is a history entry when its name is longer than four
// characters and its fourth character from the end is '.'.
bool isHistoryEntryName(const char* name);
// The menu text of a history entry and the job name it stands for: the name
// without its last four characters, cut to `size` - 1. Needs a history entry.
void historyEntryTitle(const char* name, char* out, size_t size);

// The job name the Summary page proposes: the file-name part of the current
// history file without its extension. False (and `out` untouched) when the
// name is no history entry name.
bool jobNameFromHistoryFile(const char* historyFile, char* out, size_t size);

// `programFolder` (ending in its separator) + "History\" + the job name +
// ".tlh", with the name cut so the whole path keeps within 259 characters.
// False when not even one character of the name fits or the name is empty.
// `out` may be the buffer that holds `programFolder`.
bool composeHistoryPath(const char* programFolder, const char* jobName, char out[pathWidth]);
