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
  CabinetNextFn nextCabinetFn;
  CabinetStatusFn statusFn;
  uint8_t* headerA;   // each staged block header read back
  uint8_t* headerB;   // the first piece of a split block
  uint8_t* folderRecord;
  uint32_t placedUncompressed;  // U: uncompressed bytes of blocks placed whole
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
  copyName(c->nextCabinet, c->next.cabinetName);
  copyName(c->nextDisk, c->next.diskName);
  room = static_cast<int32_t>(c->current.maxCabinetSize -
                              (estimate + namePairLength(c->next.cabinetName, c->next.diskName)));
  if (c->next.maxCabinetSize == 0) c->next.maxCabinetSize = defaultMaxCabinetSize;
  return true;
}

bool placeBlocks(MoveState& m, uint32_t limit, uint32_t& progress, uint32_t total) {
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
    if (n > 0 && readStagedExactly(io, f->data, f->outputBuffer, n) != 1) {
      if (io.error->code != errTempFile) setError(io, errTempFile, 0);
      return false;
    }
    const uint8_t* bytes = f->outputBuffer;
    uint32_t end = placed + n + h;  // S
    if (end <= limit) {
      putLe16(m.folderRecord + 4, static_cast<uint16_t>(getLe16(m.folderRecord + 4) + 1));
      m.placedUncompressed += getLe16(m.headerA + 6);
      setChecksum(m.headerA, h, bytes, n);
      if (!appendBytes(io, c->data, m.headerA, h) || !appendBytes(io, c->data, bytes, n)) return false;
    } else if (placed + h < limit) {
      putLe16(m.folderRecord + 4, static_cast<uint16_t>(getLe16(m.folderRecord + 4) + 1));
      uint32_t k = limit - placed - h;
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
    }
  }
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

  *ended = room < 0 || m.forceEnd;
  if (*ended && !endCabinet(m, estimate, room)) return false;

  std::memset(m.folderRecord, 0, c->folderRecordSize);
  putLe32(m.folderRecord, c->data.byteCount);
  putLe16(m.folderRecord + 6, f->compressionType);
  uint32_t limit = static_cast<uint32_t>(room) + f->data.byteCount;  // L, modulo 2^32
  // A cabinet holding no data yet must take at least part of the folder, or
  // every following cabinet would be ended empty in the same way.
  if (*ended && c->data.byteCount == 0 && limit <= c->dataHeaderSize) limit = 0xFFFFFFFFu;
  if (!placeBlocks(m, limit, progress, total)) return false;

  c->folderCount++;
  if (!appendBytes(io, c->folders, m.folderRecord, c->folderRecordSize)) return false;
  if (!placeFileRecords(m)) return false;

  StagingStream old[2] = {f->data, f->files};
  bool closed = closeStagingStreams(io, old, 2);
  f->data = c->carry[0];
  f->files = c->carry[1];
  c->carry[0].handle = -1;
  c->carry[1].handle = -1;
  if (!closed) return false;

  if (*ended) {
    if (!writeCabinetFile(c, m.statusFn, &progress, total)) return false;
    if (c->current.maxCabinetSize != 0 && c->next.diskNumber == c->current.diskNumber)
      c->next.maxCabinetSize = c->current.maxCabinetSize;
    c->current = c->next;
    c->folderIndex = 0;
  }
  return true;
}

}  // namespace

bool moveFolder(CabinetContext* cabinet, FolderContext* folder, int forceEnd, CabinetNextFn nextCabinetFn,
                CabinetStatusFn statusFn) {
  const WriterIo& io = cabinet->io;
  cabinet->savedCabinet[0] = '\0';
  cabinet->savedDisk[0] = '\0';
  if (!finishFolderCompression(folder)) return false;
  if (folder->data.byteCount == 0 && folder->files.byteCount == 0) return true;

  MoveState m{cabinet, folder, forceEnd, nextCabinetFn, statusFn, nullptr, nullptr, nullptr, 0};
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
