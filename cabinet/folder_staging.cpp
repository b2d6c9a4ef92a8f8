// The folder under construction: source files are read in 32 KB input
// blocks, compressed, and staged as data blocks and file records in the
// folder's two temporary files until the folder is moved into a cabinet.
#include <cstring>

#include "cabinet/compressor_dispatch.h"
#include "common/little_endian.h"

namespace {

// Stored and MSZIP: compress the partial or full input block and stage it.
bool stageBlock(FolderContext* folder) {
  const WriterIo& io = folder->io;
  if (folder->inputFill == 0) return true;
  auto* header = static_cast<uint8_t*>(io.allocFn(folder->dataHeaderSize));
  if (!header) {
    setError(io, errOutOfMemory, 0);
    return false;
  }
  std::memset(header, 0, folder->dataHeaderSize);
  uint32_t compressed = 0;
  bool ok = compressInputBlock(folder, &compressed);
  if (ok) {
    putLe16(header + 4, static_cast<uint16_t>(compressed));
    putLe16(header + 6, static_cast<uint16_t>(folder->inputFill));
    ok = appendBytes(io, folder->data, header, folder->dataHeaderSize) &&
         appendBytes(io, folder->data, folder->outputBuffer, compressed);
  }
  if (ok && callStatus(folder->statusFn, statusFileData, compressed, folder->inputFill, io.context) == -1) {
    setError(io, errUserAbort, 0);
    ok = false;
  }
  folder->inputFill = 0;
  io.freeFn(header);
  return ok;
}

// A full input block: LZX takes it in, stored and MSZIP stage it.
bool takeFullBlock(FolderContext* folder) {
  if ((folder->compressionType & compressionMethodMask) != compressLzx) return stageBlock(folder);
  uint32_t ignored = 0;
  if (!compressInputBlock(folder, &ignored)) return false;
  if (callStatus(folder->statusFn, statusFileData, 0, inputBlockSize, folder->io.context) == -1) {
    setError(folder->io, errUserAbort, 0);
    return false;
  }
  folder->inputFill = 0;
  return true;
}

// Reads the whole source into the folder; false with the error recorded.
// The folder never takes more than maxFolderBytes, also from a source that
// could not be sized or grew after it was.
bool readSource(FolderContext* folder, CabinetHandle source) {
  const WriterIo& io = folder->io;
  for (;;) {
    int detail = 0;
    int got = io.readFn(source, folder->inputBuffer + folder->inputFill, inputBlockSize - folder->inputFill,
                        &detail, io.context);
    if (got == 0) return true;
    if (got < 0 || static_cast<uint32_t>(got) > inputBlockSize - folder->inputFill) {
      setError(io, errReadSource, detail);
      return false;
    }
    if (static_cast<uint32_t>(got) > maxFolderBytes - folder->folderByteCount) {
      setError(io, errFormatLimit, 0);
      return false;
    }
    folder->folderByteCount += static_cast<uint32_t>(got);
    folder->inputFill += static_cast<uint32_t>(got);
    if (folder->inputFill == inputBlockSize && !takeFullBlock(folder)) return false;
  }
}

// The size of an open source, its position left at the start: -1 when it
// cannot be told (the source is then read without it), -2 when the source
// could not be put back to its start (errReadSource recorded).
int64_t sourceSize(const WriterIo& io, CabinetHandle source) {
  int detail = 0;
  int64_t end = io.seekFn(source, 0, 2, &detail, io.context);
  if (end < 0) return -1;
  detail = 0;
  if (io.seekFn(source, 0, 0, &detail, io.context) != 0) {
    setError(io, errReadSource, detail);
    return -2;
  }
  return end;
}

}  // namespace

FolderContext* createFolderContext(const WriterIo& io, uint32_t dataReserve, int32_t failOnIncompressible) {
  auto* folder = static_cast<FolderContext*>(io.allocFn(sizeof(FolderContext)));
  if (!folder) {
    setError(io, errOutOfMemory, 0);
    return nullptr;
  }
  std::memset(folder, 0, sizeof *folder);
  folder->io = io;
  folder->dataHeaderSize = dataReserve + 8;
  folder->compressionType = compressUnset;
  folder->failOnIncompressible = failOnIncompressible;
  folder->inputBlockSize = inputBlockSize;
  folder->lzxThreads = -1;
  folder->data.handle = -1;
  folder->files.handle = -1;
  StagingStream pair[2];
  if (!openStagingStreams(io, pair, 2)) {
    io.freeFn(folder);
    return nullptr;
  }
  folder->data = pair[0];
  folder->files = pair[1];
  return folder;
}

bool destroyFolderContext(FolderContext* folder) {
  setCompressionType(folder, compressUnset);
  StagingStream pair[2] = {folder->data, folder->files};
  bool ok = closeStagingStreams(folder->io, pair, 2);
  folder->io.freeFn(folder);
  return ok;
}

bool openSource(FolderContext* folder, const char* sourcePath, int execute, CabinetStatusFn statusFn,
                CabinetOpenInfoFn openInfoFn, SourceFile* source) {
  const WriterIo& io = folder->io;
  folder->statusFn = statusFn;
  source->date = source->time = source->attributes = 0;
  int detail = 0;
  source->handle = openInfoFn(sourcePath, &source->date, &source->time, &source->attributes, &detail, io.context);
  if (source->handle == -1) {
    setError(io, errOpenSource, detail);
    return false;
  }
  if (execute) source->attributes |= attributeExecute;
  source->size = sourceSize(io, source->handle);
  if (source->size == -2) {
    closeSource(folder, *source);
    return false;
  }
  return true;
}

void closeSource(FolderContext* folder, SourceFile& source) {
  int ignored = 0;
  folder->io.closeFn(source.handle, &ignored, folder->io.context);
  source.handle = -1;
}

bool stageSource(FolderContext* folder, SourceFile& source, const char* nameInCabinet) {
  const WriterIo& io = folder->io;
  uint32_t startOffset = folder->folderByteCount;
  bool ok = readSource(folder, source.handle);
  closeSource(folder, source);
  if (!ok) return false;

  uint8_t record[fileRecordSize] = {};
  putLe32(record, folder->folderByteCount - startOffset);
  putLe32(record + 4, startOffset);
  putLe16(record + 10, source.date);
  putLe16(record + 12, source.time);
  putLe16(record + 14, source.attributes);
  folder->fileRecordCount++;
  return appendBytes(io, folder->files, record, fileRecordSize) &&
         appendString(io, folder->files, nameInCabinet);
}

bool finishFolderCompression(FolderContext* folder) {
  const WriterIo& io = folder->io;
  if (folder->compressionFinished) {
    folder->compressionFinished = false;
    return true;
  }
  if ((folder->compressionType & compressionMethodMask) == compressLzx) {
    if (folder->inputFill != 0) {
      if (callStatus(folder->statusFn, statusFileData, 0, folder->inputFill, io.context) == -1) {
        setError(io, errUserAbort, 0);
        return false;
      }
      uint32_t ignored = 0;
      if (!compressInputBlock(folder, &ignored)) return false;
      folder->inputFill = 0;
    }
    if (!flushCompressor(folder)) return false;
    folder->pendingEstimate = 0;
    if (!resetCompressor(folder)) return false;
    folder->folderByteCount = 0;
    return true;
  }
  bool staged = stageBlock(folder);
  bool reset = resetCompressor(folder);
  if (!staged || !reset) return false;
  folder->folderByteCount = 0;
  return true;
}

bool setCompressionType(FolderContext* folder, CompressionType type) {
  if (!releaseCompressor(folder)) return false;
  folder->compressionType = type;
  return setUpCompressor(folder);
}
