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
};

FolderContext* createFolderContext(const WriterIo& io, uint32_t dataReserve,
                                   int32_t failOnIncompressible);
bool destroyFolderContext(FolderContext* folder);
bool stageFile(FolderContext* folder, const char* sourcePath, const char* nameInCabinet,
               int execute, CabinetStatusFn statusFn, CabinetOpenInfoFn openInfoFn);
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
  uint32_t headerReserveBlock;
  uint32_t headerSize;
  uint32_t folderRecordSize;
  uint32_t dataHeaderSize;
  uint16_t folderIndex;
  uint16_t setId;
  uint16_t cabinetCounter;
  uint32_t lastEstimate;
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
bool moveFolder(CabinetContext* cabinet, FolderContext* folder, int forceEnd,
                CabinetNextFn nextCabinetFn, CabinetStatusFn statusFn);

// Bounded length of a 256-character name field.
uint32_t nameLength(const char* name);
// Copies a name field into a 256-character slot, always terminated.
void copyName(char* slot, const char* name);
