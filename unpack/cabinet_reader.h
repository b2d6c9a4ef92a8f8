// Reads a Microsoft Cabinet (version 1.3): the header with its reserve
// sizes and neighbour names, the folder records and the file records.
// Every count, offset and length is checked against the cabinet's own size
// before it is used. Everything is read front to back once: the records,
// then the headers of every folder's data blocks, whose ranges must follow
// the records and each other in folder order without overlap. So no input
// can make a reader pass cost more than a pass over the cabinet, and no two
// folders can expand the same bytes. Memory comes from the caller's
// functions.
#pragma once

#include <cstdint>

#include "common/compressor.h"
#include "unpack/cabinet_stream.h"

enum CabinetStatus : int {
  cabOk = 0,
  cabReadFailed = 1,
  cabNotCabinet = 2,      // nothing like a cabinet header (for an encrypted package: a wrong password)
  cabDamaged = 3,         // a count, offset or length that cannot be right
  cabChecksumFailed = 4,  // a data block's checksum does not match
  cabUnsupported = 5,     // a compression method or window this reader does not know
  cabDecodeFailed = 6,    // the compressed data does not decode to the stated size
  cabNeedsNeighbour = 7,  // files or data continue in another cabinet of a set
  cabOutOfMemory = 8,
  cabSinkFailed = 9,      // the receiver of the files refused (see Cabinet::sinkCode)
  cabFoldersOverlap = 10,     // two folders claim the same bytes
  cabFoldersOutOfOrder = 11,  // a folder's data lies before the data of the folder listed ahead of it
  cabFilesMismatch = 12,  // a folder's files, by offset, leave a gap, overlap, or end before or after its data
};

enum : uint16_t {
  cabFlagPrevious = 0x0001,
  cabFlagNext = 0x0002,
  cabFlagReserve = 0x0004,
};

enum : uint16_t {
  folderContinuedFromPrevious = 0xFFFD,
  folderContinuedToNext = 0xFFFE,
  folderContinuedBoth = 0xFFFF,
};

// Attributes of a file record.
enum : uint16_t {
  cabFileReadOnly = 0x01,
  cabFileHidden = 0x02,
  cabFileSystem = 0x04,
  cabFileArchive = 0x20,
  cabFileExecute = 0x40,
  cabFileNameIsUtf8 = 0x80,
};

constexpr uint32_t cabinetHeaderSize = 36;
constexpr uint32_t cabinetNameWidth = 256;

struct CabinetHeader {
  uint32_t cabinetSize;
  uint32_t filesOffset;
  uint8_t versionMinor;
  uint8_t versionMajor;
  uint16_t folderCount;
  uint16_t fileCount;
  uint16_t flags;
  uint16_t setId;
  uint16_t cabinetIndex;
  uint16_t headerReserve;
  uint8_t folderReserve;
  uint8_t dataReserve;
  char previousCabinet[cabinetNameWidth];
  char previousDisk[cabinetNameWidth];
  char nextCabinet[cabinetNameWidth];
  char nextDisk[cabinetNameWidth];
};

struct CabinetFolder {
  uint32_t dataOffset;
  uint32_t dataEnd;   // the first byte after its data blocks
  uint32_t dataSize;  // the bytes its data blocks in this cabinet decode to
  uint16_t blockCount;
  uint16_t compression;  // low 4 bits the method, bits 8 to 12 the LZX window
};

struct CabinetFile {
  uint32_t size;
  uint32_t folderOffset;
  uint16_t folderIndex;
  uint16_t date;
  uint16_t time;
  uint16_t attributes;
  char name[cabinetNameWidth];
};

struct Cabinet {
  CabinetStream stream;
  CabinetHeader header;
  CabinetFolder* folders;
  CabinetFile* files;
  // The file records grouped by folder, each group in offset order (an
  // empty file before one that starts where it stands, else record order):
  // folder f's are folderFiles[folderFileStart[f] .. folderFileStart[f + 1]).
  // The continuation markers count for the first or the last folder.
  uint32_t* folderFiles;
  uint32_t* folderFileStart;
  bool lastFolderGoesOn;  // a file record says the last folder continues in the next cabinet
  uint32_t blocksWithoutChecksum;  // data blocks whose checksum field is 0 (the format's "none")
  AllocFn alloc;
  FreeFn free;
  int sinkCode;  // what the sink returned when extraction gave cabSinkFailed
};

// Reads header, folders and files of the cabinet at `offset` in `source`,
// decrypted by `cipher` when it is not null. The Cabinet must outlive no
// source it reads; closeCabinet releases what openCabinet took, also after
// a failure.
CabinetStatus openCabinet(Cabinet* cabinet, const ByteSource& source, uint32_t offset,
                          const StreamCipher* cipher, AllocFn alloc, FreeFn free);
void closeCabinet(Cabinet* cabinet);

const char* cabinetStatusText(CabinetStatus status);
