// State shared by the parts of the cabinet writer: the staging streams, the
// folder under construction and the cabinet under construction. Not part of
// the public interface.
#pragma once

#include <cstdint>

#include "cabinet/cabinet_writer.h"

struct LzxCompressor;
struct MszipCompressor;

constexpr uint32_t inputBlockSize = 32768;
constexpr uint32_t fileRecordSize = 16;
constexpr uint32_t nameBufferSize = 256;
constexpr uint16_t continuedFromPrevious = 0xFFFD;
constexpr uint16_t continuedToNext = 0xFFFE;
constexpr uint16_t continuedBoth = 0xFFFF;
constexpr uint32_t defaultMaxCabinetSize = 0x7FFFFFF;

// The callbacks both contexts use, and where failures are recorded.
struct WriterIo {
  AllocFn allocFn;
  FreeFn freeFn;
  CabinetOpenFn openFn;
  CabinetReadFn readFn;
  CabinetWriteFn writeFn;
  CabinetCloseFn closeFn;
  CabinetSeekFn seekFn;
  CabinetDeleteFn deleteFn;
  CabinetTempNameFn tempNameFn;
  CabinetError* error;
  void* context;
};

void setError(const WriterIo& io, int32_t code, int32_t detail);

// One temporary file of the writer.
struct StagingStream {
  uint32_t byteCount;  // bytes appended, raised before each append is attempted
  CabinetHandle handle;
  char name[nameBufferSize];
};

bool openStagingStreams(const WriterIo& io, StagingStream* group, int count);
bool closeStagingStreams(const WriterIo& io, StagingStream* group, int count);
bool appendBytes(const WriterIo& io, StagingStream& stream, const void* bytes, uint32_t length);
bool appendString(const WriterIo& io, StagingStream& stream, const char* text);
bool rewindStream(const WriterIo& io, StagingStream& stream);
// Reads exactly `length` bytes: 1 when read, 0 at a clean end of the
// stream, -1 (errTempFile recorded) on a failed or short read.
int readStagedExactly(const WriterIo& io, StagingStream& stream, void* buffer, uint32_t length);

struct FolderContext {
  WriterIo io;
  CabinetStatusFn statusFn;  // from the latest cabinetAddFile
  uint32_t folderByteCount;  // uncompressed bytes taken into the folder
  StagingStream data;        // staged data blocks
  StagingStream files;       // staged file records
  uint32_t pendingEstimate;
  int32_t lzxThreads;  // finder threads of the LZX compressors set up (-1: their default)
  uint32_t dataHeaderSize;
  uint32_t inputBlockSize;
  uint32_t inputFill;
  uint32_t outputBufferSize;
  uint8_t* inputBuffer;
  uint8_t* outputBuffer;
  LzxCompressor* lzx;
  MszipCompressor* mszip;
  int32_t failOnIncompressible;
  CompressionType compressionType;
  bool deliveryFailed;  // the error of a failed delivery stands over the compressor's
  uint32_t fileRecordCount;  // records in the file staging stream
  bool compressionFinished;  // finished ahead (a folder job): the move skips it
};

// A source file opened for staging. Its size is learnt by seeking to its
// end so that a folder can be ended before a file that would overfill it;
// -1 when the source cannot be sized (it is then checked while read).
struct SourceFile {
  CabinetHandle handle;
  uint16_t date, time, attributes;
  int64_t size;
};

FolderContext* createFolderContext(const WriterIo& io, uint32_t dataReserve,
                                   int32_t failOnIncompressible);
bool destroyFolderContext(FolderContext* folder);
// Staging a file in two steps: open (and size) the source, then read it
// into the folder and record it. stageSource closes the source on every
// path; closeSource closes one that is not going to be staged.
bool openSource(FolderContext* folder, const char* sourcePath, int execute, CabinetStatusFn statusFn,
                CabinetOpenInfoFn openInfoFn, SourceFile* source);
bool stageSource(FolderContext* folder, SourceFile& source, const char* nameInCabinet);
void closeSource(FolderContext* folder, SourceFile& source);
bool finishFolderCompression(FolderContext* folder);
bool setCompressionType(FolderContext* folder, CompressionType type);

struct CabinetContext {
  WriterIo io;
  CabinetFilePlacedFn filePlacedFn;
  CabinetParameters current;
  CabinetParameters next;
  StagingStream data;     // data blocks with checksums, in cabinet order
  StagingStream files;    // file records as in the file
  StagingStream folders;  // folder records, first field relative to the data stream
  StagingStream carry[2]; // data and file records carried over by a folder move
  uint16_t folderCount;
  uint16_t fileCount;
  uint16_t flags;
  uint8_t fileRecord[fileRecordSize];
  char nameBuffer[nameBufferSize];
  // The reserves given at creation; they hold for every cabinet of the set,
  // whatever nextCabinetFn puts into later records.
  uint32_t headerReserve;
  uint32_t folderReserve;
  uint32_t dataReserve;
  uint32_t headerReserveBlock;
  uint32_t headerSize;
  uint32_t folderRecordSize;
  uint32_t dataHeaderSize;
  uint16_t folderIndex;
  uint16_t setId;
  uint16_t cabinetCounter;
  uint32_t lastEstimate;
  // A pass ended this cabinet by size but carried nothing over: it is
  // written (naming the next one) only once more data follows, or as the
  // last cabinet of the set, without next names, by the final flush.
  bool endPending;
  char previousCabinet[nameBufferSize];
  char previousDisk[nameBufferSize];
  char savedCabinet[nameBufferSize];
  char savedDisk[nameBufferSize];
  char nextCabinet[nameBufferSize];
  char nextDisk[nameBufferSize];
};

// Header flags.
constexpr uint16_t flagHasPrevious = 0x0001;
constexpr uint16_t flagHasNext = 0x0002;
constexpr uint16_t flagHasReserve = 0x0004;

CabinetContext* createCabinetContext(const WriterIo& io, CabinetFilePlacedFn filePlacedFn,
                                     const CabinetParameters& parameters);
bool destroyCabinetContext(CabinetContext* cabinet);
void resetHeader(CabinetContext* cabinet);
bool writeCabinetFile(CabinetContext* cabinet, CabinetStatusFn statusFn, uint32_t* progress,
                      uint32_t expectedTotal);
// finalMove: the move of the flush that ends the job, after which no
// cabinet follows, so none of its room is kept for a next cabinet's names.
bool moveFolder(CabinetContext* cabinet, FolderContext* folder, int forceEnd, bool finalMove,
                CabinetNextFn nextCabinetFn, CabinetStatusFn statusFn);
// Writes a cabinet whose end was left pending as the last of its set.
bool writePendingCabinetAsLast(CabinetContext* cabinet, CabinetStatusFn statusFn);

// Bounded length of a 256-character name field.
uint32_t nameLength(const char* name);
// Copies a name field into a 256-character slot, always terminated.
void copyName(char* slot, const char* name);
