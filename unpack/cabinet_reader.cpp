#include "unpack/cabinet_reader.h"

#include "common/little_endian.h"
#include "unpack/cabinet_layout.h"
#include "unpack/mem.h"

namespace {

constexpr uint32_t fileRecordSize = 16;

// Reads a NUL-terminated string of at most `width` - 1 characters at
// `*at`, advancing past its NUL.
CabinetStatus readString(CabinetStream* stream, uint32_t* at, char* out, uint32_t width) {
  // The width counts the NUL, so a width of 256 takes names of up to 255 characters. Without a NUL
  // in that range the result is cabDamaged, `*at` stays put and `out` is left unterminated.
  for (uint32_t length = 0; length < width; ++length) {
    uint8_t c;
    if (!streamRead(stream, *at + length, &c, 1)) return cabDamaged;
    out[length] = static_cast<char>(c);
    if (c == 0) {
      *at += length + 1;
      return cabOk;
    }
  }
  return cabDamaged;
}

// A header whose signature or version is wrong. When most of its fixed
// bytes (signature, version and the reserved fields, which are 0) are
// right, a byte or two of a cabinet were damaged; when few are, it is no
// cabinet at all, or it was decrypted with the wrong password, which turns
// every byte.
CabinetStatus wrongHeader(const uint8_t* raw) {
  uint32_t right = (raw[0] == 'M') + (raw[1] == 'S') + (raw[2] == 'C') + (raw[3] == 'F') + (raw[24] == 3) +
                   (raw[25] == 1);
  // Reserved: bytes 4 to 7, 12 to 15 and 20 to 23.
  for (uint32_t i = 4; i < 24; ++i) right += (i & 4) && raw[i] == 0;
  return right >= 12 ? cabDamaged : cabNotCabinet;
}

CabinetStatus readHeader(Cabinet* cabinet, uint32_t* at) {
  CabinetHeader& h = cabinet->header;
  uint8_t raw[cabinetHeaderSize];
  if (!streamRead(&cabinet->stream, 0, raw, sizeof raw)) {
    // A package whose cabinet is cut short of its header is damaged, whatever the password.
    return cabinet->stream.limit < cabinetHeaderSize ? cabDamaged : cabReadFailed;
  }
  h.versionMinor = raw[24];
  h.versionMajor = raw[25];
  if (raw[0] != 'M' || raw[1] != 'S' || raw[2] != 'C' || raw[3] != 'F' || h.versionMajor != 1 ||
      h.versionMinor != 3)
    return wrongHeader(raw);
  h.cabinetSize = getLe32(raw + 8);
  h.filesOffset = getLe32(raw + 16);
  h.folderCount = getLe16(raw + 26);
  h.fileCount = getLe16(raw + 28);
  h.flags = getLe16(raw + 30);
  h.setId = getLe16(raw + 32);
  h.cabinetIndex = getLe16(raw + 34);
  // The size field says where the cabinet ends; anything after it (a code
  // signature, padding) is not read.
  if (h.cabinetSize < cabinetHeaderSize || h.cabinetSize > cabinet->stream.limit) return cabDamaged;
  cabinet->stream.limit = h.cabinetSize;
  *at = cabinetHeaderSize;
  if (h.flags & cabFlagReserve) {
    uint8_t sizes[4];
    if (!streamRead(&cabinet->stream, *at, sizes, 4)) return cabDamaged;
    h.headerReserve = getLe16(sizes);
    h.folderReserve = sizes[2];
    h.dataReserve = sizes[3];
    *at += 4;
    if (h.headerReserve > h.cabinetSize - *at) return cabDamaged;
    *at += h.headerReserve;
  }
  CabinetStatus status = cabOk;
  if (h.flags & cabFlagPrevious) {
    if ((status = readString(&cabinet->stream, at, h.previousCabinet, cabinetNameWidth)) != cabOk ||
        (status = readString(&cabinet->stream, at, h.previousDisk, cabinetNameWidth)) != cabOk)
      return status;
  }
  if (h.flags & cabFlagNext) {
    if ((status = readString(&cabinet->stream, at, h.nextCabinet, cabinetNameWidth)) != cabOk ||
        (status = readString(&cabinet->stream, at, h.nextDisk, cabinetNameWidth)) != cabOk)
      return status;
  }
  return cabOk;
}

CabinetStatus readFolders(Cabinet* cabinet, uint32_t* at) {
  const CabinetHeader& h = cabinet->header;
  uint32_t recordSize = 8u + h.folderReserve;
  // Dividing the space left avoids a product and bounds the allocation below: 100 bytes left with
  // 8-byte records allow 12 folders, and 13 are damaged.
  if (h.folderCount > (h.cabinetSize - *at) / recordSize) return cabDamaged;
  if (h.folderCount == 0) return cabOk;
  cabinet->folders = static_cast<CabinetFolder*>(cabinet->alloc(h.folderCount * sizeof(CabinetFolder)));
  if (!cabinet->folders) return cabOutOfMemory;
  // The step includes the folder's reserve bytes, which are skipped unread. dataEnd is set later,
  // by checkFolderLayout.
  for (uint32_t i = 0; i < h.folderCount; ++i, *at += recordSize) {
    uint8_t raw[8];
    if (!streamRead(&cabinet->stream, *at, raw, 8)) return cabDamaged;
    CabinetFolder& folder = cabinet->folders[i];
    folder.dataOffset = getLe32(raw);
    folder.blockCount = getLe16(raw + 4);
    folder.compression = getLe16(raw + 6);
  }
  return cabOk;
}

CabinetStatus readFiles(Cabinet* cabinet, uint32_t afterFolders, uint32_t* recordsEnd) {
  const CabinetHeader& h = cabinet->header;
  // A gap between the folder records and the file records is accepted, an overlap is not.
  if (h.filesOffset < afterFolders || h.filesOffset > h.cabinetSize) return cabDamaged;
  // Each record takes 16 bytes and a name of at least its NUL.
  if (h.fileCount > (h.cabinetSize - h.filesOffset) / (fileRecordSize + 1)) return cabDamaged;
  *recordsEnd = h.filesOffset;
  if (h.fileCount == 0) return cabOk;
  cabinet->files = static_cast<CabinetFile*>(cabinet->alloc(h.fileCount * sizeof(CabinetFile)));
  if (!cabinet->files) return cabOutOfMemory;
  uint32_t at = h.filesOffset;
  for (uint32_t i = 0; i < h.fileCount; ++i) {
    uint8_t raw[fileRecordSize];
    if (!streamRead(&cabinet->stream, at, raw, fileRecordSize)) return cabDamaged;
    at += fileRecordSize;
    CabinetFile& file = cabinet->files[i];
    file.size = getLe32(raw);
    file.folderOffset = getLe32(raw + 4);
    file.folderIndex = getLe16(raw + 8);
    file.date = getLe16(raw + 10);
    file.time = getLe16(raw + 12);
    file.attributes = getLe16(raw + 14);
    CabinetStatus status = readString(&cabinet->stream, &at, file.name, cabinetNameWidth);
    if (status != cabOk) return status;
    // The markers from 0xFFFD up pass here and are resolved by groupFilesByFolder. With 3 folders,
    // index 3 is damaged but 0xFFFE goes through.
    if (file.folderIndex < folderContinuedFromPrevious && file.folderIndex >= h.folderCount) return cabDamaged;
    // Keeps folderOffset + size within 32 bits: an offset of 0xFFFFFF00 allows a size of 0xFF, not
    // 0x100.
    if (file.size > 0xFFFFFFFFu - file.folderOffset) return cabDamaged;
  }
  *recordsEnd = at;
  return cabOk;
}

}  // namespace

CabinetStatus openCabinet(Cabinet* cabinet, const ByteSource& source, uint32_t offset,
                          const StreamCipher* cipher, AllocFn alloc, FreeFn free) {
  fillBytes(cabinet, 0, sizeof *cabinet);
  cabinet->alloc = alloc;
  cabinet->free = free;
  streamInit(&cabinet->stream, source, offset, cipher);
  uint32_t at = 0;
  CabinetStatus status = readHeader(cabinet, &at);
  if (status == cabOk) status = readFolders(cabinet, &at);
  uint32_t recordsEnd = 0;
  if (status == cabOk) status = readFiles(cabinet, at, &recordsEnd);
  if (status == cabOk) status = checkFolderLayout(cabinet, recordsEnd);
  if (status == cabOk) status = groupFilesByFolder(cabinet);
  if (status == cabOk) status = checkFileCoverage(cabinet);
  return status;
}

// Clearing the pointers makes a second call free nothing. The Cabinet must have been through
// openCabinet, or the pointers tested here are garbage.
void closeCabinet(Cabinet* cabinet) {
  if (cabinet->folders) cabinet->free(cabinet->folders);
  if (cabinet->files) cabinet->free(cabinet->files);
  if (cabinet->folderFiles) cabinet->free(cabinet->folderFiles);
  if (cabinet->folderFileStart) cabinet->free(cabinet->folderFileStart);
  cabinet->folders = nullptr;
  cabinet->files = nullptr;
  cabinet->folderFiles = nullptr;
  cabinet->folderFileStart = nullptr;
}
