/*
 * Turns a job and its file entries into the bytes of a history file and back, and derives job
 * names and paths from such files' names. Encoding overwrites fixed fields in a copy of the job
 * and scrambles last; decoding unscrambles a copy first and then cuts the text fields. The stream
 * readers and the in-memory parser share the same two decoders. A stream has no position of its
 * own here, so the header must be read first and then one record at a time, up to the job's file
 * count.
 */
#include "history/history_file.h"

#include <cstring>

#include "common/little_endian.h"
#include "common/path.h"
#include "package/scrambler.h"

namespace {

// Field offsets of the header, as the file stores them.
constexpr size_t offsetSeed = 4;
// These offsets must follow the layout of PackageJob: the password's 64 bytes run up to 852, where
// the next field starts, and the count fills the last 4 bytes, 1764 to 1767.
constexpr size_t offsetPassword = 788;
constexpr size_t offsetEncrypt = 852;
constexpr size_t offsetRemoveAfterRun = 1760;
constexpr size_t offsetFileCount = 1764;

// Takes the array by reference so that N is the field's real width; a pointer would not compile.
template <size_t N>
void terminate(char (&field)[N]) {
  field[N - 1] = '\0';
}

}  // namespace

void encodeHistoryHeader(const PackageJob& job, uint32_t seed, uint32_t fileCount,
                         uint8_t out[historyHeaderSize]) {
  static_assert(sizeof(PackageJob) == historyHeaderSize, "the header is the job record's image");
  std::memcpy(out, &job, historyHeaderSize);
  std::memcpy(out, historyMagic, 4);
  putLe32(out + offsetSeed, seed);
  std::memset(out + offsetPassword, 0, passwordWidth);
  // The copied image holds integers in the machine's own byte order; writing them again makes them
  // little-endian in the file on any machine.
  putLe32(out + offsetEncrypt, static_cast<uint32_t>(job.encrypt));
  putLe32(out + offsetRemoveAfterRun, static_cast<uint32_t>(job.removeAfterRun));
  putLe32(out + offsetFileCount, fileCount);
  // Must come last, since it covers the fields set above. The seed at offset 4 stays outside the
  // scrambled range, so a reader can fetch it first.
  scramble(out + historyScrambledOffset, historyScrambledSize, seed);
}

void encodeHistoryRecord(const FileEntry& entry, uint8_t out[historyRecordSize]) {
  putLe32(out, static_cast<uint32_t>(entry.iconIndex));
  putLe32(out + 4, entry.size);
  putLe32(out + 8, entry.lastWriteTime.lowDateTime);
  putLe32(out + 12, entry.lastWriteTime.highDateTime);
  // Copies the full width, so bytes behind the path's terminator reach the file too.
  std::memcpy(out + 16, entry.path, pathWidth);
}

bool decodeHistoryHeader(const uint8_t in[historyHeaderSize], PackageJob* job) {
  if (std::memcmp(in, historyMagic, 4) != 0) return false;
  uint8_t image[historyHeaderSize];
  std::memcpy(image, in, historyHeaderSize);
  uint32_t seed = getLe32(image + offsetSeed);
  // The same call with the same seed undoes the scrambling, and it works on the copy because the
  // input is const.
  scramble(image + historyScrambledOffset, historyScrambledSize, seed);
  PackageJob decoded;
  std::memcpy(&decoded, image, historyHeaderSize);
  decoded.seed = seed;
  decoded.encrypt = static_cast<int32_t>(getLe32(image + offsetEncrypt));
  decoded.removeAfterRun = static_cast<int32_t>(getLe32(image + offsetRemoveAfterRun));
  decoded.fileCount = static_cast<int32_t>(getLe32(image + offsetFileCount));
  // A damaged or hand-made file may fill a field to its end; cut it there
  // so no reader runs past the field.
  terminate(decoded.lastPackageFolder);
  terminate(decoded.packageFile);
  terminate(decoded.lastSourceFolder);
  terminate(decoded.password);
  terminate(decoded.caption);
  terminate(decoded.infoText);
  terminate(decoded.extractPath);
  terminate(decoded.command);
  *job = decoded;
  return true;
}

void decodeHistoryRecord(const uint8_t in[historyRecordSize], FileEntry* entry) {
  entry->iconIndex = static_cast<int32_t>(getLe32(in));
  entry->size = getLe32(in + 4);
  entry->lastWriteTime.lowDateTime = getLe32(in + 8);
  entry->lastWriteTime.highDateTime = getLe32(in + 12);
  std::memcpy(entry->path, in + 16, pathWidth);
  terminate(entry->path);
}

namespace {

// Reads exactly `count` bytes unless the source ends or fails first.
bool readFully(const HistoryReader& reader, uint8_t* buffer, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    // A source may deliver less than asked: 1,000 bytes and then 768 still make a full header.
    // Both the end (0) and a failure (-1) give false.
    long got = reader.read(reader.context, buffer + done, count - done);
    if (got <= 0) return false;
    done += static_cast<uint32_t>(got);
  }
  return true;
}

}  // namespace

bool readHistoryHeader(const HistoryReader& reader, PackageJob* job) {
  uint8_t header[historyHeaderSize];
  if (!readFully(reader, header, historyHeaderSize)) return false;
  return decodeHistoryHeader(header, job);
}

bool readHistoryRecord(const HistoryReader& reader, FileEntry* entry) {
  uint8_t record[historyRecordSize];
  if (!readFully(reader, record, historyRecordSize)) return false;
  decodeHistoryRecord(record, entry);
  return true;
}

bool parseHistoryImage(const uint8_t* data, size_t size, PackageJob* job, HistoryPathFn onPath,
                       void* context) {
  if (size < historyHeaderSize || !decodeHistoryHeader(data, job)) return false;
  // The count is read as unsigned; compare against what the bytes can hold
  // so a huge count fails at once instead of walking past the end.
  uint64_t count = static_cast<uint32_t>(job->fileCount);
  // The size check above keeps the subtraction from wrapping. Division counts whole records only:
  // 827 bytes after the header hold 2, one byte short of 3.
  uint64_t available = (size - historyHeaderSize) / historyRecordSize;
  if (count > available) return false;
  // One entry serves all records, so a path handed to onPath is overwritten by the next and must
  // be copied to be kept.
  FileEntry entry;
  for (uint64_t i = 0; i < count; ++i) {
    decodeHistoryRecord(data + historyHeaderSize + i * historyRecordSize, &entry);
    if (onPath) onPath(context, entry.path);
  }
  return true;
}

bool isHistoryEntryName(const char* name) {
  size_t length = std::strlen(name);
  // The length test comes first and keeps the index from wrapping. For "x.tlh" the index is 1;
  // ".tlh" has nothing before its dot and is refused.
  return length > 4 && name[length - 4] == '.';
}

void historyEntryTitle(const char* name, char* out, size_t size) {
  if (size == 0) return;
  size_t length = std::strlen(name);
  length = length > 4 ? length - 4 : 0;
  if (length > size - 1) length = size - 1;
  std::memcpy(out, name, length);
  out[length] = '\0';
}

bool jobNameFromHistoryFile(const char* historyFile, char* out, size_t size) {
  const char* name = fileNamePart(historyFile);
  if (!isHistoryEntryName(name)) return false;
  historyEntryTitle(name, out, size);
  return true;
}

bool composeHistoryPath(const char* programFolder, const char* jobName, char out[pathWidth]) {
  size_t folderLength = std::strlen(programFolder);
  size_t fixedLength = folderLength + std::strlen(historyFolderName) + 1 + std::strlen(historyExtension);
  size_t nameLength = std::strlen(jobName);
  constexpr size_t maxPath = pathWidth - 1;
  // "C:\Tolvex\" gives 10 + 7 + 1 + 4 = 22 fixed characters and leaves 237 for the name; at 259 or
  // more not one would fit.
  if (nameLength == 0 || fixedLength >= maxPath) return false;
  if (fixedLength + nameLength > maxPath) nameLength = maxPath - fixedLength;
  // Composed aside and copied out at the end: `out` may be the very buffer
  // that holds the program folder.
  char composed[pathWidth];
  char* p = composed;
  std::memcpy(p, programFolder, folderLength);
  p += folderLength;
  std::memcpy(p, historyFolderName, std::strlen(historyFolderName));
  p += std::strlen(historyFolderName);
  *p++ = '\\';
  std::memcpy(p, jobName, nameLength);
  p += nameLength;
  // sizeof counts the terminator, which ends the composed path here and is copied out with it
  // below.
  std::memcpy(p, historyExtension, sizeof historyExtension);
  std::memcpy(out, composed, static_cast<size_t>(p - composed) + sizeof historyExtension);
  return true;
}
