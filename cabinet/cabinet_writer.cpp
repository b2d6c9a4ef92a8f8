// The writer's four operations: create the folder and cabinet state, add
// files (closing folders on a change of type, on the folder threshold and
// on the cabinet size limit), flush, and destroy.
#include "cabinet/cabinet_writer.h"

#include <cstring>

#include "cabinet/compressor_dispatch.h"
#include "cabinet/folder_jobs.h"

// Builds a cabinet set from files added one at a time. Each file is staged into an open folder,
// and the folder is moved into the cabinet when the compression type changes, a size limit is
// passed or the caller asks for it. With folder jobs a file is only listed, and the jobs place the
// folders later. A writer is created, optionally switched to jobs before its first file, then fed
// files and flushed, with a final flush that does not ask for a next cabinet. A failed add, folder
// end or flush sets broken, after which those calls return 0.
struct CabinetWriter {
  CabinetContext* cabinet;
  FolderContext* folder;
  FolderJobs* jobs;  // none: folders are compressed as files are added
  FreeFn freeFn;
  void* context;
  bool broken;  // a call failed: only cabinetDestroy may follow
};

// Returns null with nothing left allocated when the memory or the staging streams cannot be had.
// The reserve sizes are copied out of the parameters here, since current can later be replaced by
// a record that nextCabinetFn has changed, while every cabinet of the set must keep the same
// layout.
CabinetContext* createCabinetContext(const WriterIo& io, CabinetFilePlacedFn filePlacedFn,
                                     const CabinetParameters& parameters) {
  auto* cabinet = static_cast<CabinetContext*>(io.allocFn(sizeof(CabinetContext)));
  if (!cabinet) {
    setError(io, errOutOfMemory, 0);
    return nullptr;
  }
  std::memset(cabinet, 0, sizeof *cabinet);
  cabinet->io = io;
  cabinet->filePlacedFn = filePlacedFn;
  // After the memset both handles would read 0, which can be a real handle. destroyCabinetContext
  // passes both carry streams to closeStagingStreams whether or not they were ever opened, so they
  // must start as -1.
  cabinet->carry[0].handle = -1;
  cabinet->carry[1].handle = -1;
  StagingStream group[3];
  if (!openStagingStreams(io, group, 3)) {
    io.freeFn(cabinet);
    return nullptr;
  }
  cabinet->data = group[0];
  cabinet->files = group[1];
  cabinet->folders = group[2];
  resetHeader(cabinet);
  cabinet->folderIndex = 0;

  cabinet->current = parameters;
  copyName(cabinet->current.diskName, parameters.diskName);
  copyName(cabinet->current.cabinetName, parameters.cabinetName);
  copyName(cabinet->current.cabinetPath, parameters.cabinetPath);
  cabinet->setId = parameters.setId;
  cabinet->cabinetCounter = 0;
  const CabinetParameters& p = cabinet->current;
  bool reserves = p.headerReserve != 0 || p.folderReserve != 0 || p.dataReserve != 0;
  cabinet->headerReserve = p.headerReserve;
  cabinet->folderReserve = p.folderReserve;
  cabinet->dataReserve = p.dataReserve;
  // One nonzero reserve is enough to add the 4 bytes that hold the three reserve sizes. Reserves
  // of 100, 3 and 5 give a block of 104, a header of 140, folder records of 11 and data headers of
  // 13 bytes. With a data reserve alone the block is still 4 and the header 40.
  cabinet->headerReserveBlock = reserves ? p.headerReserve + 4 : 0;
  cabinet->headerSize = 36 + cabinet->headerReserveBlock;
  cabinet->folderRecordSize = p.folderReserve + 8;
  cabinet->dataHeaderSize = p.dataReserve + 8;
  // Must come before any file is measured: against a limit of 0 the check in addFile would move
  // the folder after each file.
  if (cabinet->current.maxCabinetSize == 0) cabinet->current.maxCabinetSize = defaultMaxCabinetSize;
  return cabinet;
}

// The context is freed even if a stream fails to close, so the result only reports the failure and
// the pointer is gone either way. The free goes last because io is read from the context itself.
bool destroyCabinetContext(CabinetContext* cabinet) {
  StagingStream group[5] = {cabinet->data, cabinet->files, cabinet->folders, cabinet->carry[0],
                            cabinet->carry[1]};
  bool ok = closeStagingStreams(cabinet->io, group, 5);
  cabinet->io.freeFn(cabinet);
  return ok;
}

CabinetWriter* cabinetCreate(CabinetError* error, CabinetFilePlacedFn filePlacedFn, AllocFn allocFn,
                             FreeFn freeFn, CabinetOpenFn openFn, CabinetReadFn readFn,
                             CabinetWriteFn writeFn, CabinetCloseFn closeFn, CabinetSeekFn seekFn,
                             CabinetDeleteFn deleteFn, CabinetTempNameFn tempNameFn,
                             const CabinetParameters* parameters, void* context) {
  WriterIo io{allocFn, freeFn, openFn, readFn, writeFn, closeFn, seekFn, deleteFn, tempNameFn, error, context};
  // The reserve sizes are stored in 16 and 8 bits; larger ones would give a
  // cabinet whose layout disagrees with its own header.
  if (parameters->headerReserve > 0xFFFF || parameters->folderReserve > 0xFF ||
      parameters->dataReserve > 0xFF) {
    setError(io, errCabinetFile, 0);
    return nullptr;
  }
  auto* writer = static_cast<CabinetWriter*>(allocFn(sizeof(CabinetWriter)));
  if (!writer) {
    setError(io, errOutOfMemory, 0);
    return nullptr;
  }
  // cabinetDestroy skips null members, so zeroing first lets it take a writer that was only partly
  // built. It also leaves jobs null, which selects direct compression.
  std::memset(writer, 0, sizeof *writer);
  writer->freeFn = freeFn;
  writer->context = context;
  writer->folder = createFolderContext(io, parameters->dataReserve, parameters->failOnIncompressible);
  if (writer->folder) writer->cabinet = createCabinetContext(io, filePlacedFn, *parameters);
  // A failed folder context leaves cabinet null too, so this one test covers both failures, and
  // cabinetDestroy releases whichever part exists.
  if (!writer->cabinet) {
    cabinetDestroy(writer);
    return nullptr;
  }
  return writer;
}

namespace {

// A type can carry settings beside its method, as 0x0F03 and 0x1503 do for LZX, so only the masked
// part is compared.
bool knownMethod(CompressionType type) {
  unsigned method = type & compressionMethodMask;
  return method == compressNone || method == compressMszip || method == compressLzx;
}

// What the cabinet holds besides the current folder, for the size check
// after each file. A cabinet whose end is pending takes no more data: the
// folder is measured against the next one.
uint32_t cabinetContentBytes(const CabinetContext* cabinet) {
  if (cabinet->endPending) return cabinet->headerSize;
  return cabinet->headerSize + cabinet->files.byteCount + cabinet->folders.byteCount + cabinet->data.byteCount;
}

// Switches on endPending just as cabinetContentBytes does, so that the content and the limit
// compared in addFile belong to the same cabinet.
uint32_t cabinetRoom(const CabinetContext* cabinet) {
  return cabinet->endPending ? cabinet->next.maxCabinetSize : cabinet->current.maxCabinetSize;
}

// The file records and folders a cabinet can count. Any cabinet the file
// may land in lists at most the records of this one and of the folder.
bool cabinetCanList(const CabinetContext* cabinet, const FolderContext* folder) {
  // The sum is widened to 64 bits so that it cannot wrap, and the 1 stands for the file about to
  // be added.
  if (static_cast<uint64_t>(cabinet->fileCount) + folder->fileRecordCount + 1 > maxCabinetFiles) return false;
  // Only a file that starts an empty folder needs a further folder record. A file joining a folder
  // that already holds records or data is not held to the folder limit.
  bool opensFolder = folder->files.byteCount == 0 && folder->data.byteCount == 0;
  return !opensFolder || cabinet->folderIndex < maxCabinetFolders;
}

bool addFile(CabinetWriter* writer, const char* sourcePath, const char* nameInCabinet, int execute,
             CabinetNextFn nextCabinetFn, CabinetStatusFn statusFn, CabinetOpenInfoFn openInfoFn,
             CompressionType compressionType) {
  CabinetContext* cabinet = writer->cabinet;
  FolderContext* folder = writer->folder;
  const WriterIo& io = cabinet->io;
  if (!knownMethod(compressionType)) {
    // Also compressUnset, the writer's own mark of a folder without a
    // compressor: a file cannot be staged without one.
    if (!moveFolder(cabinet, folder, 0, false, nextCabinetFn, statusFn)) return false;
    setError(io, errBadCompression, 0);
    return false;
  }
  if (compressionType != folder->compressionType &&
      !(moveFolder(cabinet, folder, 0, false, nextCabinetFn, statusFn) && setCompressionType(folder, compressionType)))
    return false;
  if (!cabinetCanList(cabinet, folder)) {
    setError(io, errFormatLimit, 0);
    return false;
  }
  SourceFile source;
  if (!openSource(folder, sourcePath, execute, statusFn, openInfoFn, &source)) return false;
  if (source.size > static_cast<int64_t>(maxFolderBytes - folder->folderByteCount)) {
    // The file does not fit the folder's blocks: it starts a new folder,
    // or, too large for any folder, is refused before anything is read.
    if (source.size > static_cast<int64_t>(maxFolderBytes)) {
      closeSource(folder, source);
      setError(io, errFormatLimit, 0);
      return false;
    }
    if (!moveFolder(cabinet, folder, 0, false, nextCabinetFn, statusFn)) {
      closeSource(folder, source);
      return false;
    }
    // The file opens a folder of its own, whose number must still be one
    // the cabinet can give.
    if (!cabinetCanList(cabinet, folder)) {
      closeSource(folder, source);
      setError(io, errFormatLimit, 0);
      return false;
    }
  }
  if (!stageSource(folder, source, nameInCabinet)) return false;

  uint32_t staged = folder->data.byteCount + folder->pendingEstimate;
  uint32_t estimate = folder->files.byteCount + cabinetContentBytes(cabinet) + cabinet->folderRecordSize +
                      folder->data.byteCount + folder->pendingEstimate;
  if (staged > cabinet->current.folderThreshold || estimate > cabinetRoom(cabinet))
    return moveFolder(cabinet, folder, 0, false, nextCabinetFn, statusFn);
  return true;
}

// With folder jobs a file is only listed for its folder.
bool listFile(CabinetWriter* writer, const char* sourcePath, const char* nameInCabinet, int execute,
              CabinetNextFn nextCabinetFn, CabinetStatusFn statusFn, CabinetOpenInfoFn openInfoFn,
              CompressionType compressionType) {
  // A folder placed during the call reports through this call's
  // callbacks; the listed file's own staging later calls them as well.
  CabinetNextFn placementNext = nextCabinetFn;
  CabinetStatusFn placementStatus = statusFn;
  // lockCallbacks takes addresses and can replace what they hold. It gets copies, so listJobFile
  // below still receives the caller's own statusFn.
  lockCallbacks(writer->jobs, &placementNext, &placementStatus);
  if (!knownMethod(compressionType)) {
    // As in addFile, the folder collected so far is ended before the bad type is reported.
    if (!endJobFolder(writer->jobs)) return false;
    setError(writer->cabinet->io, errBadCompression, 0);
    return false;
  }
  return listJobFile(writer->jobs, sourcePath, nameInCabinet, execute, statusFn, openInfoFn, compressionType);
}

}  // namespace

// Accepts -1 to 8 and ignores other values, as well as a null writer, without telling the caller.
void cabinetSetLzxThreads(CabinetWriter* writer, int threads) {
  if (writer && writer->folder && threads >= -1 && threads <= 8) writer->folder->lzxThreads = threads;
}

int cabinetAddFile(CabinetWriter* writer, const char* sourcePath, const char* nameInCabinet, int execute,
                   CabinetNextFn nextCabinetFn, CabinetStatusFn statusFn, CabinetOpenInfoFn openInfoFn,
                   CompressionType compressionType) {
  if (writer->broken) return 0;
  bool ok = writer->jobs ? listFile(writer, sourcePath, nameInCabinet, execute, nextCabinetFn, statusFn,
                                    openInfoFn, compressionType)
                         : addFile(writer, sourcePath, nameInCabinet, execute, nextCabinetFn, statusFn,
                                   openInfoFn, compressionType);
  // addFile can fail after it has moved a folder or staged part of a file, so the state cannot be
  // continued from and the failure is kept for good.
  if (!ok) writer->broken = true;
  return ok ? 1 : 0;
}

// Closes the folder without forcing the cabinet to end, so later files start a new folder that may
// share the same cabinet.
int cabinetEndFolder(CabinetWriter* writer, CabinetNextFn nextCabinetFn, CabinetStatusFn statusFn) {
  if (writer->broken) return 0;
  bool ok;
  if (writer->jobs) {
    lockCallbacks(writer->jobs, &nextCabinetFn, &statusFn);
    ok = endJobFolder(writer->jobs);
  } else {
    ok = moveFolder(writer->cabinet, writer->folder, 0, false, nextCabinetFn, statusFn);
  }
  if (!ok) writer->broken = true;
  return ok ? 1 : 0;
}

// Works only before the first file and only once: a started or broken writer, or one that already
// has jobs, gets 0, and the refusal itself does not break it. A count of 1 or less succeeds and
// keeps direct compression, and 200 is cut to 64. Failure to create the jobs does break the
// writer.
int cabinetSetJobs(CabinetWriter* writer, int jobs) {
  FolderContext* folder = writer->folder;
  bool started = writer->jobs || folder->compressionType != compressUnset || folder->files.byteCount != 0 ||
                 writer->cabinet->folderCount != 0;
  if (writer->broken || started) return 0;
  if (jobs <= 1) return 1;
  writer->jobs = createFolderJobs(writer->cabinet, folder, static_cast<uint32_t>(jobs > 64 ? 64 : jobs));
  if (!writer->jobs) writer->broken = true;
  return writer->jobs ? 1 : 0;
}

int cabinetFlush(CabinetWriter* writer, int askNext, CabinetNextFn nextCabinetFn, CabinetStatusFn statusFn) {
  if (writer->broken) return 0;
  CabinetContext* cabinet = writer->cabinet;
  if (writer->jobs) {
    lockCallbacks(writer->jobs, &nextCabinetFn, &statusFn);
    if (!placeAllJobs(writer->jobs, askNext, !askNext)) {
      writer->broken = true;
      return 0;
    }
  }
  bool ok = moveFolder(cabinet, writer->folder, askNext, !askNext, nextCabinetFn, statusFn);
  if (ok && !askNext) {
    if (cabinet->endPending) {
      ok = writePendingCabinetAsLast(cabinet, statusFn);
    } else {
      uint32_t progress = 0;
      ok = writeCabinetFile(cabinet, statusFn, &progress, cabinet->files.byteCount + cabinet->data.byteCount);
    }
  }
  if (!ok) writer->broken = true;
  return ok ? 1 : 0;
}

// Also takes broken and partly built writers. A result of 0 for a non-null writer means some part
// failed to close, but the writer is freed all the same and must not be used again.
int cabinetDestroy(CabinetWriter* writer) {
  if (!writer) return 0;
  bool ok = true;
  // The jobs were created over the cabinet and the folder, so they go first, while both still
  // exist. Each later step runs even if an earlier one failed.
  if (writer->jobs && !destroyFolderJobs(writer->jobs)) ok = false;
  if (writer->folder && !destroyFolderContext(writer->folder)) ok = false;
  if (writer->cabinet && !destroyCabinetContext(writer->cabinet)) ok = false;
  // The writer keeps its own freeFn because the contexts that hold io are gone by now, or were
  // never created.
  writer->freeFn(writer);
  return ok ? 1 : 0;
}

// XORs the bytes as 32-bit little-endian words, built byte by byte so that host byte order and
// alignment do not matter. The bytes 1 to 7 with seed 0 give 0x04030201 ^ 0x050607 = 0x04060406.
// Passing one result as the next seed chains pieces, provided each piece but the last is a
// multiple of 4 long.
uint32_t cabinetChecksum(const void* bytes, uint32_t length, uint32_t seed) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t sum = seed;
  uint32_t groups = length / 4;
  for (uint32_t i = 0; i < groups; ++i, p += 4) {
    sum ^= static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
  }
  uint32_t tail = 0;
  // The leftover bytes go in the opposite order to the full words, first byte highest: 5, 6, 7
  // become 0x050607. The cabinet format defines it so, and readers would reject blocks summed the
  // other way.
  switch (length % 4) {
    case 3: tail = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]; break;
    case 2: tail = static_cast<uint32_t>(p[0]) << 8 | p[1]; break;
    case 1: tail = p[0]; break;
    default: break;
  }
  return sum ^ tail;
}
