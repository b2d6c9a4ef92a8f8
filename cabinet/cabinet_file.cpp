// The cabinet under construction and its output: once its folders are
// placed, the header, names, folder records, file records and data blocks
// are written front to back into the cabinet file; the "MSCF" signature is
// patched in last, so an interrupted file never looks complete.
#include <cstring>

#include "cabinet/compressor_dispatch.h"
#include "common/little_endian.h"

namespace {

constexpr uint32_t headerBytes = 36;
constexpr uint32_t copyBufferSize = 32768;
constexpr uint32_t reservePieceSize = 256;

bool writeAll(CabinetContext* cabinet, CabinetHandle file, const void* bytes, uint32_t length) {
  int detail = 0;
  int written = cabinet->io.writeFn(file, bytes, length, &detail, cabinet->io.context);
  if (written < 0 || static_cast<uint32_t>(written) != length) {
    setError(cabinet->io, errCabinetFile, detail);
    return false;
  }
  return true;
}

bool writeName(CabinetContext* cabinet, CabinetHandle file, const char* name) {
  return writeAll(cabinet, file, name, nameLength(name) + 1);
}

// Copies a whole staging stream into the cabinet file through one buffer.
bool copyStream(CabinetContext* cabinet, StagingStream& stream, CabinetHandle file, CabinetStatusFn statusFn,
                uint32_t* progress, uint32_t expectedTotal) {
  const WriterIo& io = cabinet->io;
  auto* buffer = static_cast<uint8_t*>(io.allocFn(copyBufferSize));
  if (!buffer) {
    setError(io, errOutOfMemory, 0);
    return false;
  }
  bool ok = rewindStream(io, stream);
  uint32_t copied = 0;
  while (ok) {
    int detail = 0;
    int got = io.readFn(stream.handle, buffer, copyBufferSize, &detail, io.context);
    if (got == 0) break;
    if (got < 0 || static_cast<uint32_t>(got) > copyBufferSize) {
      setError(io, errTempFile, got < 0 ? detail : 0);
      ok = false;
      break;
    }
    copied += static_cast<uint32_t>(got);
    ok = writeAll(cabinet, file, buffer, static_cast<uint32_t>(got));
    if (!ok) break;
    *progress += static_cast<uint32_t>(got);
    if (callStatus(statusFn, statusFolderCopy, *progress, expectedTotal, io.context) == -1) {
      setError(io, errUserAbort, 0);
      ok = false;
    }
  }
  // The header already announced the stream's byte count; a stream that
  // reads back shorter or longer would leave every offset wrong.
  if (ok && copied != stream.byteCount) {
    setError(io, errTempFile, 0);
    ok = false;
  }
  io.freeFn(buffer);
  return ok;
}

bool writeFolderRecords(CabinetContext* cabinet, CabinetHandle file, uint8_t* record, uint32_t shift) {
  const WriterIo& io = cabinet->io;
  if (!rewindStream(io, cabinet->folders)) return false;
  for (uint32_t i = 0; i < cabinet->folderCount; ++i) {
    // Every folder counted in the header must be read back whole.
    int read = readStagedExactly(io, cabinet->folders, record, cabinet->folderRecordSize);
    if (read == 0) setError(io, errTempFile, 0);  // fewer records than counted
    if (read != 1) return false;
    putLe32(record, getLe32(record) + shift);
    if (!writeAll(cabinet, file, record, cabinet->folderRecordSize)) return false;
  }
  return true;
}

// Everything up to the close of the file; on false the caller deletes it.
bool writeContents(CabinetContext* cabinet, CabinetHandle file, uint8_t* record, CabinetStatusFn statusFn,
                   uint32_t* progress, uint32_t expectedTotal, uint32_t* fileSize) {
  const WriterIo& io = cabinet->io;
  uint32_t headerPart = cabinet->headerSize;
  if (cabinet->previousCabinet[0]) {
    cabinet->flags |= flagHasPrevious;
    headerPart += nameLength(cabinet->previousCabinet) + nameLength(cabinet->previousDisk) + 2;
  }
  if (cabinet->nextCabinet[0]) {
    cabinet->flags |= flagHasNext;
    headerPart += nameLength(cabinet->nextCabinet) + nameLength(cabinet->nextDisk) + 2;
  }
  uint32_t fileRecordOffset = headerPart + cabinet->folders.byteCount;
  uint32_t cabinetSize = fileRecordOffset + cabinet->files.byteCount + cabinet->data.byteCount;
  if (cabinet->headerReserveBlock) cabinet->flags |= flagHasReserve;

  uint8_t header[headerBytes] = {};
  std::memcpy(header, "!CAB", 4);
  putLe32(header + 8, cabinetSize);
  putLe32(header + 16, fileRecordOffset);
  header[24] = 3;
  header[25] = 1;
  putLe16(header + 26, cabinet->folderCount);
  putLe16(header + 28, cabinet->fileCount);
  putLe16(header + 30, cabinet->flags);
  putLe16(header + 32, cabinet->setId);
  putLe16(header + 34, cabinet->cabinetCounter);
  cabinet->cabinetCounter++;
  if (!writeAll(cabinet, file, header, headerBytes)) return false;

  if (cabinet->flags & flagHasReserve) {
    uint8_t sizes[4];
    putLe16(sizes, static_cast<uint16_t>(cabinet->headerReserve));
    sizes[2] = static_cast<uint8_t>(cabinet->folderReserve);
    sizes[3] = static_cast<uint8_t>(cabinet->dataReserve);
    if (!writeAll(cabinet, file, sizes, 4)) return false;
    uint8_t zeros[reservePieceSize] = {};
    for (uint32_t left = cabinet->headerReserve; left > 0;) {
      uint32_t piece = left < reservePieceSize ? left : reservePieceSize;
      if (!writeAll(cabinet, file, zeros, piece)) return false;
      left -= piece;
    }
  }
  if (cabinet->flags & flagHasPrevious) {
    if (!writeName(cabinet, file, cabinet->previousCabinet) || !writeName(cabinet, file, cabinet->previousDisk))
      return false;
  }
  if (cabinet->flags & flagHasNext) {
    if (!writeName(cabinet, file, cabinet->nextCabinet) || !writeName(cabinet, file, cabinet->nextDisk))
      return false;
  }
  // The names of this cabinet's neighbours are written; what the cabinet to
  // come names as its previous one is what the last move saved.
  cabinet->nextCabinet[0] = '\0';
  cabinet->nextDisk[0] = '\0';
  copyName(cabinet->previousCabinet, cabinet->savedCabinet);
  copyName(cabinet->previousDisk, cabinet->savedDisk);

  if (!writeFolderRecords(cabinet, file, record, headerPart + cabinet->folders.byteCount + cabinet->files.byteCount))
    return false;
  if (!copyStream(cabinet, cabinet->files, file, statusFn, progress, expectedTotal) ||
      !copyStream(cabinet, cabinet->data, file, statusFn, progress, expectedTotal))
    return false;

  int detail = 0;
  int64_t size = io.seekFn(file, 0, 2, &detail, io.context);
  if (size != -1) {
    detail = 0;
    if (io.seekFn(file, 0, 0, &detail, io.context) == -1) size = -1;
  }
  if (size == -1) {
    setError(io, errCabinetFile, detail);
    return false;
  }
  *fileSize = static_cast<uint32_t>(size);
  return writeAll(cabinet, file, "MSCF", 4);
}

}  // namespace

void resetHeader(CabinetContext* cabinet) {
  cabinet->folderCount = 0;
  cabinet->fileCount = 0;
  cabinet->flags = 0;
}

bool writeCabinetFile(CabinetContext* cabinet, CabinetStatusFn statusFn, uint32_t* progress,
                      uint32_t expectedTotal) {
  const WriterIo& io = cabinet->io;
  const CabinetParameters& p = cabinet->current;
  char path[2 * nameBufferSize];
  uint32_t pathLength = nameLength(p.cabinetPath);
  uint32_t nameLengthValue = nameLength(p.cabinetName);
  // Path and name must together stay below 256 characters: refuse rather
  // than open a cut-off name.
  if (pathLength + nameLengthValue >= nameBufferSize) {
    setError(io, errCabinetFile, 0);
    return false;
  }
  std::memcpy(path, p.cabinetPath, pathLength);
  std::memcpy(path + pathLength, p.cabinetName, nameLengthValue);
  path[pathLength + nameLengthValue] = '\0';

  int detail = 0;
  CabinetHandle file = io.openFn(path, openCabinetFlags, permissionReadWrite, &detail, io.context);
  if (file == -1) {
    setError(io, errCabinetFile, detail);
    return false;
  }
  auto* record = static_cast<uint8_t*>(io.allocFn(cabinet->folderRecordSize));
  uint32_t fileSize = 0;
  bool ok = record != nullptr;
  if (!ok) setError(io, errOutOfMemory, 0);
  if (ok) ok = writeContents(cabinet, file, record, statusFn, progress, expectedTotal, &fileSize);
  if (!ok) {
    int ignored = 0;
    io.closeFn(file, &ignored, io.context);
    io.deleteFn(path, &ignored, io.context);
    if (record) io.freeFn(record);
    return false;
  }
  detail = 0;
  if (io.closeFn(file, &detail, io.context) != 0) {
    // The close itself failed: the file may be incomplete, so it goes too.
    setError(io, errCabinetFile, detail);
    int ignored = 0;
    io.deleteFn(path, &ignored, io.context);
    io.freeFn(record);
    return false;
  }

  StagingStream group[3] = {cabinet->data, cabinet->files, cabinet->folders};
  ok = closeStagingStreams(io, group, 3) && openStagingStreams(io, group, 3);
  cabinet->data = group[0];
  cabinet->files = group[1];
  cabinet->folders = group[2];
  if (ok) {
    int32_t charge = callStatus(statusFn, statusCabinetDone, cabinet->lastEstimate, fileSize, io.context);
    if (charge == -1) {
      setError(io, errUserAbort, 0);
      ok = false;
    } else {
      // What is charged against the medium lowers the room left on it;
      // more than is left leaves none rather than wrapping around.
      uint32_t used = static_cast<uint32_t>(charge);
      cabinet->current.maxCabinetSize = used >= cabinet->current.maxCabinetSize
                                            ? 0
                                            : cabinet->current.maxCabinetSize - used;
    }
  }
  resetHeader(cabinet);
  io.freeFn(record);
  return ok;
}
