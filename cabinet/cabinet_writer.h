// The cabinet writer: turns source files into Microsoft Cabinet files (one
// cabinet, or a set). It performs no I/O of its own; memory, files, temporary
// names and every notification go through the caller's callbacks, each of
// which (memory aside) receives the caller's context pointer last.
#pragma once

#include <cstdint>

#include "common/compressor.h"

struct CabinetParameters {
  uint32_t maxCabinetSize;   // 0 stands for 0x7FFFFFF
  uint32_t folderThreshold;  // compressed bytes after which a folder is closed
  uint32_t headerReserve;    // at most 65535
  uint32_t folderReserve;    // at most 255
  uint32_t dataReserve;      // at most 255
  int32_t cabinetNumber;
  int32_t diskNumber;
  int32_t failOnIncompressible;
  uint16_t setId;
  char diskName[256];
  char cabinetName[256];
  char cabinetPath[256];  // directory prefix, carrying its own separator
};

enum CabinetErrorCode : int32_t {
  errOpenSource = 1,
  errReadSource = 2,
  errOutOfMemory = 3,
  errTempFile = 4,
  errBadCompression = 5,
  errCabinetFile = 6,
  errUserAbort = 7,
  errCompressor = 8,
  // A limit of the cabinet format: a file larger than one folder can hold
  // (maxFolderBytes), or more file records or folders than one cabinet
  // can count.
  errFormatLimit = 9,
};

// The format's limits as the writer keeps them. A folder holds at most
// 65,534 data blocks of 32,768 bytes: a cabinet counts its blocks of a
// folder in 16 bits, and readers join a folder continued across cabinets
// into one count that must stay below 65,535 as well. The writer ends a
// folder between files before it would pass this and goes on in a new
// folder of the same type; a single larger file is refused. A cabinet
// lists at most 65,535 file records, and its folders are numbered below
// the continuation markers 0xFFFD to 0xFFFF.
constexpr uint32_t maxFolderBlocks = 65534;
constexpr uint32_t maxFolderBytes = maxFolderBlocks * 32768u;  // 0x7FFF0000
constexpr uint32_t maxCabinetFiles = 65535;
constexpr uint32_t maxCabinetFolders = 0xFFFD;

// Zeroed by the caller before cabinetCreate; written by every failure.
struct CabinetError {
  int32_t code;
  int32_t detail;
  int32_t failed;
};

// Bits 0-3 the method, bits 8-12 the LZX window exponent.
using CompressionType = uint16_t;
enum : CompressionType {
  compressNone = 0,
  compressMszip = 1,
  compressLzx = 3,
  compressUnset = 15,
};
constexpr CompressionType compressionMethodMask = 0x000F;
inline CompressionType lzxCompression(unsigned windowBits) {
  return static_cast<CompressionType>(compressLzx | ((windowBits & 31) << 8));
}

enum CabinetStatus : int {
  statusFileData = 0,    // count1 compressed bytes, count2 uncompressed bytes
  statusFolderCopy = 1,  // count1 bytes copied so far, count2 expected total
  statusCabinetDone = 2, // count1 the estimate given to nextCabinetFn, count2 actual size
};

// Flags and permission the writer passes to openFn.
enum : int {
  openReadWrite = 0x0002,
  openCreate = 0x0100,
  openTruncate = 0x0200,
  openExclusive = 0x0400,
  openUntranslated = 0x8000,
  openStagingFlags = 0x8502,
  openCabinetFlags = 0x8302,
  permissionReadWrite = 0x0180,
};

// Cabinet attributes of a file record.
enum : uint16_t {
  attributeReadOnly = 0x01,
  attributeHidden = 0x02,
  attributeSystem = 0x04,
  attributeArchive = 0x20,
  attributeExecute = 0x40,
  attributeNameIsUtf = 0x80,  // the stored name is UTF-8 (else the ANSI code page)
};

// File handles are opaque to the writer; -1 means failure.
using CabinetHandle = intptr_t;

using CabinetOpenFn = CabinetHandle (*)(const char* path, int flags, int permission, int* detail,
                                        void* context);
using CabinetReadFn = int (*)(CabinetHandle handle, void* buffer, uint32_t count, int* detail,
                              void* context);
using CabinetWriteFn = int (*)(CabinetHandle handle, const void* buffer, uint32_t count, int* detail,
                               void* context);
using CabinetCloseFn = int (*)(CabinetHandle handle, int* detail, void* context);
// origin: 0 start, 1 current position, 2 end. Returns the new position or -1.
using CabinetSeekFn = int64_t (*)(CabinetHandle handle, int64_t distance, int origin, int* detail,
                                  void* context);
using CabinetDeleteFn = int (*)(const char* path, int* detail, void* context);
// Non-zero when `buffer` (always 256 bytes) now holds a name usable for a new file.
using CabinetTempNameFn = int (*)(char* buffer, int size, void* context);
// Once per file record placed; continued is 1 for a record that continues a
// file begun in an earlier cabinet. -1 aborts.
using CabinetFilePlacedFn = int (*)(const CabinetParameters* cabinet, const char* name,
                                    uint32_t size, int continued, void* context);
// Fills in (at least the cabinetName of) the next cabinet. -1 aborts.
using CabinetNextFn = int (*)(CabinetParameters* next, uint32_t estimatedSize, void* context);
// -1 aborts; for statusCabinetDone any other value is charged against the medium.
using CabinetStatusFn = int32_t (*)(int type, uint32_t count1, uint32_t count2, void* context);
// Opens a source for reading and reports its MS-DOS date and time and its
// cabinet attributes; -1 on failure.
using CabinetOpenInfoFn = CabinetHandle (*)(const char* path, uint16_t* date, uint16_t* time,
                                            uint16_t* attributes, int* detail, void* context);

struct CabinetWriter;

CabinetWriter* cabinetCreate(CabinetError* error, CabinetFilePlacedFn filePlacedFn, AllocFn allocFn,
                             FreeFn freeFn, CabinetOpenFn openFn, CabinetReadFn readFn,
                             CabinetWriteFn writeFn, CabinetCloseFn closeFn, CabinetSeekFn seekFn,
                             CabinetDeleteFn deleteFn, CabinetTempNameFn tempNameFn,
                             const CabinetParameters* parameters, void* context);

// Non-zero on success. nameInCabinet holds at most 255 characters; a non-zero
// execute marks the record to be run after extraction.
int cabinetAddFile(CabinetWriter* writer, const char* sourcePath, const char* nameInCabinet,
                   int execute, CabinetNextFn nextCabinetFn, CabinetStatusFn statusFn,
                   CabinetOpenInfoFn openInfoFn, CompressionType compressionType);

// Closes the folder and completes the cabinet. With askNext the next cabinet
// of the set is prepared and more files may follow.
int cabinetFlush(CabinetWriter* writer, int askNext, CabinetNextFn nextCabinetFn,
                 CabinetStatusFn statusFn);

// Ends the current folder; the next file starts a new one. Non-zero on
// success.
int cabinetEndFolder(CabinetWriter* writer, CabinetNextFn nextCabinetFn, CabinetStatusFn statusFn);

// Folders compressed ahead, on `jobs` threads at once (1 to 64; 1, the
// default, compresses on the caller's thread as each file is added). Set
// before the first cabinetAddFile; 0 when it is too late. With jobs above
// 1 cabinetAddFile only lists a file: its folder is staged on a thread of
// its own, with its own compressor, once cabinetEndFolder, a change of
// type word or cabinetFlush ends the folder, and finished folders are
// moved into the cabinet in order, so the cabinet is that of the same
// folders written one after another. A folder then ends only there, at
// the folder threshold and at the format's limits, not at the cabinet
// size limit (a folder goes on in the next cabinet of a set instead);
// failures of a folder's files are reported by the call that moves it.
// The callbacks are made from the writer's threads too, but never two at
// once, except allocFn and freeFn, which must be safe to call from
// several threads at the same time.
int cabinetSetJobs(CabinetWriter* writer, int jobs);

// Match-finder threads of each LZX compressor the writer sets up from now
// on (0: the compressor searches on the build thread alone; -1, the
// default: as many as a new compressor takes). The output does not depend
// on it. Values outside -1..8 are ignored.
void cabinetSetLzxThreads(CabinetWriter* writer, int threads);

// Always releases the writer; non-zero when every staging file was closed
// and deleted.
int cabinetDestroy(CabinetWriter* writer);

// The data-block checksum of the cabinet format.
uint32_t cabinetChecksum(const void* bytes, uint32_t length, uint32_t seed);
