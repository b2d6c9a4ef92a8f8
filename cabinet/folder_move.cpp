// Moving a finished folder into the cabinet: data blocks get their
// checksums and file records their folder index. When the folder does not
// fit, the cabinet is completed with as much as fits (the boundary block
// split when its header still fits), the next cabinet is asked for, and the
// rest is carried over as the folder's new staging pair.
#include <cstring>

#include "cabinet/compressor_dispatch.h"
#include "common/little_endian.h"

namespace {

struct MoveState {
  CabinetContext* cabinet;
  FolderContext* folder;
  int forceEnd;
  bool finalMove;
  CabinetNextFn nextCabinetFn;
  CabinetStatusFn statusFn;
  uint8_t* headerA;   // each staged block header read back
  uint8_t* headerB;   // the first piece of a split block
  uint8_t* folderRecord;
  uint32_t placedUncompressed;  // U: uncompressed bytes of blocks placed whole
  uint32_t carriedRecords;      // file records carried over by the pass
};

bool abortRequested(const WriterIo& io) {
  setError(io, errUserAbort, 0);
  return false;
}

uint32_t namePairLength(const char* cabinetName, const char* diskName) {
  return nameLength(cabinetName) + nameLength(diskName) + 2;
}

void setChecksum(uint8_t* header, uint32_t headerSize, const uint8_t* data, uint32_t length) {
  putLe32(header, cabinetChecksum(header + 4, headerSize - 4, cabinetChecksum(data, length, 0)));
}

// Ends the cabinet of this pass: saves its names, asks for the next one and
// returns the room left for the folder's data.
bool endCabinet(MoveState& m, uint32_t& estimate, int32_t& room) {
  CabinetContext* c = m.cabinet;
  // The cabinet to come names the one ending now as its previous one, also
  // when one move ends several: a reader starting in the middle of a set
  // follows these names back cabinet by cabinet.
  copyName(c->savedDisk, c->current.diskName);
  copyName(c->savedCabinet, c->current.cabinetName);
  if (c->nextCabinet[0]) estimate -= namePairLength(c->nextCabinet, c->nextDisk);
  c->next = c->current;
  c->next.cabinetNumber++;
  c->lastEstimate = estimate;
  if (!m.nextCabinetFn || m.nextCabinetFn(&c->next, estimate, c->io.context) == -1) return abortRequested(c->io);
  // The reserves are those of the creation for the whole set: the data
  // blocks are staged with that header size, and every size the writer
  // computes uses them.
  c->next.headerReserve = c->headerReserve;
  c->next.folderReserve = c->folderReserve;
  c->next.dataReserve = c->dataReserve;
  copyName(c->nextCabinet, c->next.cabinetName);
  copyName(c->nextDisk, c->next.diskName);
  room = static_cast<int32_t>(c->current.maxCabinetSize -
                              (estimate + namePairLength(c->next.cabinetName, c->next.diskName)));
  if (c->next.maxCabinetSize == 0) c->next.maxCabinetSize = defaultMaxCabinetSize;
  return true;
}

bool placeBlocks(MoveState& m, uint32_t limit, bool endsCabinet, uint32_t& progress, uint32_t total) {
  CabinetContext* c = m.cabinet;
  FolderContext* f = m.folder;
  const WriterIo& io = c->io;
  const uint32_t h = c->dataHeaderSize;
  StagingStream& carry = c->carry[0];
  if (!rewindStream(io, f->data)) return false;
  uint32_t placed = 0;  // W
  for (;;) {
    int got = readStagedExactly(io, f->data, m.headerA, h);
    if (got == 0) return true;
    if (got < 0) return false;
    uint32_t n = getLe16(m.headerA + 4);
    if (n > f->outputBufferSize || !f->outputBuffer) {
      setError(io, errTempFile, 0);
      return false;
    }
    if (n > 0) {
      int read = readStagedExactly(io, f->data, f->outputBuffer, n);
      if (read == 0) setError(io, errTempFile, 0);  // a header without its bytes
      if (read != 1) return false;
    }
    const uint8_t* bytes = f->outputBuffer;
    uint32_t end = placed + n + h;  // S
    // A folder that goes on in the next cabinet must end this one with the
    // first piece of a split block: readers join a continued folder at a
    // split block. So a block that would fill the cabinet so far that the
    // next block could not start in it is split, keeping its last byte back.
    bool moreFollows = end < f->data.byteCount;
    bool mustSplit = endsCabinet && moreFollows && end <= limit && end + h >= limit && n >= 2;
    if (end <= limit && !mustSplit) {
      putLe16(m.folderRecord + 4, static_cast<uint16_t>(getLe16(m.folderRecord + 4) + 1));
      m.placedUncompressed += getLe16(m.headerA + 6);
      setChecksum(m.headerA, h, bytes, n);
      if (!appendBytes(io, c->data, m.headerA, h) || !appendBytes(io, c->data, bytes, n)) return false;
    } else if (placed + h < limit) {
      putLe16(m.folderRecord + 4, static_cast<uint16_t>(getLe16(m.folderRecord + 4) + 1));
      uint32_t k = mustSplit ? n - 1 : limit - placed - h;
      std::memset(m.headerB, 0, h);
      putLe16(m.headerB + 4, static_cast<uint16_t>(k));
      setChecksum(m.headerB, h, bytes, k);
      if (!appendBytes(io, c->data, m.headerB, h) || !appendBytes(io, c->data, bytes, k)) return false;
      putLe16(m.headerA + 4, static_cast<uint16_t>(n - k));
      if (!appendBytes(io, carry, m.headerA, h) || !appendBytes(io, carry, bytes + k, n - k)) return false;
    } else {
      if (!appendBytes(io, carry, m.headerA, h) || !appendBytes(io, carry, bytes, n)) return false;
    }
    placed = end;
    progress += n;
    if (callStatus(m.statusFn, statusFolderCopy, progress, total, io.context) == -1) return abortRequested(io);
  }
}

// Reads the NUL-terminated name behind a staged file record.
bool readStagedName(const WriterIo& io, StagingStream& stream, char* name) {
  int detail = 0;
  int64_t at = io.seekFn(stream.handle, 0, 1, &detail, io.context);
  if (at == -1) {
    setError(io, errTempFile, detail);
    return false;
  }
  detail = 0;
  int got = io.readFn(stream.handle, name, nameBufferSize, &detail, io.context);
  if (got < 0) {
    setError(io, errTempFile, detail);
    return false;
  }
  const void* nul = std::memchr(name, 0, static_cast<size_t>(got) < nameBufferSize ? got : nameBufferSize);
  if (!nul) {
    setError(io, errTempFile, 0);
    return false;
  }
  int64_t behind = at + (static_cast<const char*>(nul) - name) + 1;
  detail = 0;
  if (io.seekFn(stream.handle, behind, 0, &detail, io.context) == -1) {
    setError(io, errTempFile, detail);
    return false;
  }
  return true;
}

bool placeFileRecords(MoveState& m) {
  CabinetContext* c = m.cabinet;
  FolderContext* f = m.folder;
  const WriterIo& io = c->io;
  uint8_t* record = c->fileRecord;
  m.carriedRecords = 0;
  if (!rewindStream(io, f->files)) return false;
  for (;;) {
    int got = readStagedExactly(io, f->files, record, fileRecordSize);
    if (got == 0) return true;
    if (got < 0 || !readStagedName(io, f->files, c->nameBuffer)) return false;
    uint32_t size = getLe32(record);
    uint32_t offset = getLe32(record + 4);
    uint16_t index = getLe16(record + 8);
    bool continuedBefore = index == continuedFromPrevious || index == continuedBoth;
    if (c->filePlacedFn &&
        c->filePlacedFn(&c->current, c->nameBuffer, size, continuedBefore ? 1 : 0, io.context) == -1)
      return abortRequested(io);
    if (!continuedBefore) index = c->folderIndex;
    if (m.placedUncompressed < offset + size) index = continuedBefore ? continuedBoth : continuedToNext;
    putLe16(record + 8, index);
    if (!appendBytes(io, c->files, record, fileRecordSize) || !appendString(io, c->files, c->nameBuffer))
      return false;
    c->fileCount++;
    if (index == continuedToNext || index == continuedBoth) {
      putLe16(record + 8, continuedFromPrevious);
      if (!appendBytes(io, c->carry[1], record, fileRecordSize) || !appendString(io, c->carry[1], c->nameBuffer))
        return false;
      m.carriedRecords++;
    }
  }
}

// Writes the cabinet a pass ended and makes the next one current.
bool completeCabinet(MoveState& m, uint32_t* progress, uint32_t total) {
  CabinetContext* c = m.cabinet;
  if (!writeCabinetFile(c, m.statusFn, progress, total)) return false;
  if (c->current.maxCabinetSize != 0 && c->next.diskNumber == c->current.diskNumber)
    c->next.maxCabinetSize = c->current.maxCabinetSize;
  c->current = c->next;
  c->folderIndex = 0;
  return true;
}

// Completes the current cabinet as it stands.
bool endCabinetWithoutFolder(MoveState& m) {
  CabinetContext* c = m.cabinet;
  uint32_t estimate = c->headerSize + c->files.byteCount + c->folders.byteCount + c->data.byteCount;
  if (c->previousCabinet[0]) estimate += namePairLength(c->previousCabinet, c->previousDisk);
  const uint32_t total = estimate;
  uint32_t progress = 0;
  if (callStatus(m.statusFn, statusFolderCopy, 0, estimate, c->io.context) == -1) return abortRequested(c->io);
  int32_t room = 0;
  return endCabinet(m, estimate, room) && completeCabinet(m, &progress, total);
}

// One pass: places what fits into the current cabinet; *ended tells whether
// the pass completed that cabinet.
bool movePass(MoveState& m, bool* ended) {
  CabinetContext* c = m.cabinet;
  FolderContext* f = m.folder;
  const WriterIo& io = c->io;
  uint32_t estimate = f->files.byteCount + c->headerSize + c->files.byteCount + c->folderRecordSize +
                      f->data.byteCount + c->folders.byteCount + c->data.byteCount;
  if (c->previousCabinet[0]) estimate += namePairLength(c->previousCabinet, c->previousDisk);
  if (c->nextCabinet[0]) estimate += namePairLength(c->nextCabinet, c->nextDisk);
  const uint32_t total = estimate;
  uint32_t progress = 0;
  if (callStatus(m.statusFn, statusFolderCopy, 0, estimate, io.context) == -1) return abortRequested(io);
  int32_t room = static_cast<int32_t>(c->current.maxCabinetSize - estimate);
  if (!openStagingStreams(io, c->carry, 2)) return false;

  // A cabinet that takes the folder whole may be ended by a later folder
  // and then gains the next cabinet's names, which must still fit: keep
  // room for names as long as this cabinet's own (and two more digits).
  // After the final move no cabinet follows, so nothing is kept.
  int64_t spare = static_cast<int64_t>(room);
  if (!m.finalMove) spare -= namePairLength(c->current.cabinetName, c->current.diskName) + 2;
  *ended = spare < 0 || m.forceEnd;
  if (*ended && !endCabinet(m, estimate, room)) return false;

  // L: the room for this folder's blocks in the cabinet.
  int64_t room64 = static_cast<int64_t>(room) + f->data.byteCount;
  uint32_t limit = room64 < 0 ? 0 : room64 > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(room64);
  if (*ended && limit <= c->dataHeaderSize) {
    // Not even a block header fits. A cabinet holding no data yet must take
    // the folder anyway, or every following cabinet would end empty the
    // same way; a cabinet that already holds data is completed without
    // this folder, which then starts afresh in the next one.
    if (c->data.byteCount == 0) {
      limit = 0xFFFFFFFFu;
    } else {
      if (!closeStagingStreams(io, c->carry, 2)) return false;
      return completeCabinet(m, &progress, total);
    }
  }

  std::memset(m.folderRecord, 0, c->folderRecordSize);
  putLe32(m.folderRecord, c->data.byteCount);
  putLe16(m.folderRecord + 6, f->compressionType);
  if (!placeBlocks(m, limit, *ended, progress, total)) return false;

  c->folderCount++;
  if (!appendBytes(io, c->folders, m.folderRecord, c->folderRecordSize)) return false;
  if (!placeFileRecords(m)) return false;

  StagingStream old[2] = {f->data, f->files};
  bool closed = closeStagingStreams(io, old, 2);
  f->data = c->carry[0];
  f->files = c->carry[1];
  f->fileRecordCount = m.carriedRecords;
  c->carry[0].handle = -1;
  c->carry[1].handle = -1;
  if (!closed) return false;

  if (!*ended) return true;
  // Ended for lack of room, yet the whole folder went in: whether a next
  // cabinet is needed is known only when more data comes (or the job
  // ends), so the cabinet is not written yet. A set never ends in a
  // cabinet without data.
  if (!m.forceEnd && f->data.byteCount == 0 && f->files.byteCount == 0) {
    c->endPending = true;
    return true;
  }
  return completeCabinet(m, &progress, total);
}

// Writes the cabinet whose end was left pending, naming the next one.
bool completePendingCabinet(MoveState& m) {
  CabinetContext* c = m.cabinet;
  c->endPending = false;
  uint32_t progress = 0;
  return completeCabinet(m, &progress, c->files.byteCount + c->data.byteCount);
}

}  // namespace

bool moveFolder(CabinetContext* cabinet, FolderContext* folder, int forceEnd, bool finalMove,
                CabinetNextFn nextCabinetFn, CabinetStatusFn statusFn) {
  const WriterIo& io = cabinet->io;
  if (!finishFolderCompression(folder)) return false;
  MoveState m{cabinet, folder, forceEnd, finalMove, nextCabinetFn, statusFn, nullptr, nullptr, nullptr, 0, 0};
  bool staged = folder->data.byteCount != 0 || folder->files.byteCount != 0;
  // More data, or a forced end: the cabinet left pending is complete. Its
  // saved names are still those of its own move.
  if (cabinet->endPending && (staged || forceEnd) && !completePendingCabinet(m)) return false;
  cabinet->savedCabinet[0] = '\0';
  cabinet->savedDisk[0] = '\0';
  if (!staged) {
    // Nothing to move. A forced end still completes a cabinet that holds
    // folders placed earlier, so that a flush with askNext always starts a
    // new cabinet; an empty cabinet is not written.
    return forceEnd && cabinet->folders.byteCount != 0 ? endCabinetWithoutFolder(m) : true;
  }

  m.headerA = static_cast<uint8_t*>(io.allocFn(cabinet->dataHeaderSize));
  if (m.headerA) m.headerB = static_cast<uint8_t*>(io.allocFn(cabinet->dataHeaderSize));
  if (m.headerB) m.folderRecord = static_cast<uint8_t*>(io.allocFn(cabinet->folderRecordSize));
  bool ok = m.folderRecord != nullptr;
  if (!ok) setError(io, errOutOfMemory, 0);
  if (ok) {
    std::memset(m.headerA, 0, cabinet->dataHeaderSize);
    std::memset(m.headerB, 0, cabinet->dataHeaderSize);
  }
  bool lastEnded = false;
  while (ok && (folder->data.byteCount != 0 || folder->files.byteCount != 0)) ok = movePass(m, &lastEnded);
  // The next folder follows this one in the same cabinet, unless the last
  // pass completed that cabinet and the next one holds no folder yet.
  if (ok && !lastEnded) cabinet->folderIndex++;
  if (m.folderRecord) io.freeFn(m.folderRecord);
  if (m.headerB) io.freeFn(m.headerB);
  if (m.headerA) io.freeFn(m.headerA);
  return ok;
}

bool writePendingCabinetAsLast(CabinetContext* cabinet, CabinetStatusFn statusFn) {
  cabinet->endPending = false;
  cabinet->nextCabinet[0] = '\0';
  cabinet->nextDisk[0] = '\0';
  uint32_t progress = 0;
  return writeCabinetFile(cabinet, statusFn, &progress, cabinet->files.byteCount + cabinet->data.byteCount);
}
