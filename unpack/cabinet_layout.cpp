#include "unpack/cabinet_layout.h"

#include "common/little_endian.h"
#include "unpack/sort_indexes.h"

namespace {

// The folder's data from the records alone: in order after the previous
// folder and, at the least, room for its block headers before the next.
CabinetStatus checkOffsets(const Cabinet* cabinet, uint32_t recordsEnd) {
  const CabinetHeader& h = cabinet->header;
  uint64_t headerSize = 8u + h.dataReserve;
  uint64_t earliest = recordsEnd;
  for (uint32_t i = 0; i < h.folderCount; ++i) {
    const CabinetFolder& folder = cabinet->folders[i];
    if (i > 0 && folder.dataOffset < cabinet->folders[i - 1].dataOffset) return cabFoldersOutOfOrder;
    // Data inside the records is damage; inside another folder's, overlap.
    if (folder.dataOffset < earliest) return i == 0 ? cabDamaged : cabFoldersOverlap;
    earliest = folder.dataOffset + folder.blockCount * headerSize;
  }
  return earliest <= h.cabinetSize ? cabOk : cabDamaged;
}

// Walks the folder's block headers from its data offset, adding up what
// they decode to: the end of its last block, or 0 when a header lies
// beyond the cabinet.
uint32_t walkBlocks(Cabinet* cabinet, CabinetFolder& folder) {
  const CabinetHeader& h = cabinet->header;
  const uint32_t headerSize = 8u + h.dataReserve;
  uint32_t at = folder.dataOffset;
  folder.dataSize = 0;
  for (uint32_t block = 0; block < folder.blockCount; ++block) {
    uint8_t fields[8];
    if (headerSize > h.cabinetSize - at) return 0;
    if (!streamRead(&cabinet->stream, at, fields, 8)) return 0;
    if (getLe32(fields) == 0) ++cabinet->blocksWithoutChecksum;
    uint32_t inLength = getLe16(fields + 4);
    folder.dataSize += getLe16(fields + 6);  // at most 65,535 blocks of 65,535 bytes
    at += headerSize;
    if (inLength > h.cabinetSize - at) return 0;
    at += inLength;
  }
  return at;
}

}  // namespace

CabinetStatus checkFolderLayout(Cabinet* cabinet, uint32_t recordsEnd) {
  const CabinetHeader& h = cabinet->header;
  CabinetStatus status = checkOffsets(cabinet, recordsEnd);
  if (status != cabOk) return status;
  bool checkpoint = false;
  uint32_t end = recordsEnd;
  for (uint32_t i = 0; i < h.folderCount; ++i) {
    CabinetFolder& folder = cabinet->folders[i];
    if (folder.dataOffset < end) return cabFoldersOverlap;
    if (folder.blockCount == 0) {
      folder.dataEnd = folder.dataOffset;
      folder.dataSize = 0;
      continue;
    }
    if (!checkpoint) {
      if (!streamCheckpoint(&cabinet->stream, folder.dataOffset)) return cabDamaged;
      checkpoint = true;
    }
    folder.dataEnd = walkBlocks(cabinet, folder);
    if (folder.dataEnd == 0) return cabDamaged;
    end = folder.dataEnd;
  }
  return cabOk;
}

CabinetStatus groupFilesByFolder(Cabinet* cabinet) {
  const CabinetHeader& h = cabinet->header;
  if (h.folderCount == 0) return h.fileCount == 0 ? cabOk : cabDamaged;
  const uint32_t last = h.folderCount - 1u;
  cabinet->folderFileStart = static_cast<uint32_t*>(cabinet->alloc((h.folderCount + 1u) * 4u));
  cabinet->folderFiles = static_cast<uint32_t*>(cabinet->alloc((h.fileCount + 1u) * 4u));
  if (!cabinet->folderFileStart || !cabinet->folderFiles) return cabOutOfMemory;
  uint32_t* start = cabinet->folderFileStart;
  // Counting sort by folder: count each folder's files at start[f + 1],
  // turn the counts into starts, then place the files.
  for (uint32_t i = 0; i < h.fileCount; ++i) {
    uint16_t index = cabinet->files[i].folderIndex;
    uint32_t folder = index;
    if (index == folderContinuedFromPrevious) {
      folder = 0;
    } else if (index == folderContinuedToNext) {
      folder = last;
    } else if (index == folderContinuedBoth) {
      if (last != 0) return cabDamaged;
      folder = 0;
    }
    if (index >= folderContinuedToNext) cabinet->lastFolderGoesOn = true;
    ++start[folder + 1];
  }
  for (uint32_t f = 0; f < h.folderCount; ++f) start[f + 1] += start[f];
  // Placing advances start[f] to the end of its group; start[f] then
  // holds what start[f + 1] held before, so shifting back restores it.
  for (uint32_t i = 0; i < h.fileCount; ++i) {
    uint16_t index = cabinet->files[i].folderIndex;
    uint32_t folder = index == folderContinuedFromPrevious ? 0 : index >= folderContinuedToNext ? last : index;
    cabinet->folderFiles[start[folder]++] = i;
  }
  for (uint32_t f = h.folderCount; f > 0; --f) start[f] = start[f - 1];
  start[0] = 0;
  for (uint32_t f = 0; f < h.folderCount; ++f)
    sortFilesByOffset(cabinet->folderFiles + start[f], start[f + 1] - start[f], cabinet);
  return cabOk;
}

void sortFilesByOffset(uint32_t* refs, uint32_t count, const Cabinet* cabinets) {
  sortIndexes(refs, count, [cabinets](uint32_t a, uint32_t b) {
    const CabinetFile& x = fileOfRef(cabinets, a);
    const CabinetFile& y = fileOfRef(cabinets, b);
    if (x.folderOffset != y.folderOffset) return x.folderOffset < y.folderOffset;
    if (x.size != y.size) return x.size < y.size;
    return a < b;
  });
}

bool filesCoverFolder(const uint32_t* refs, uint32_t count, uint64_t size, const Cabinet* cabinets) {
  uint64_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const CabinetFile& file = fileOfRef(cabinets, refs[i]);
    if (file.folderOffset != at) return false;
    at += file.size;
  }
  return at == size;
}

CabinetStatus checkFileCoverage(const Cabinet* cabinet) {
  const CabinetHeader& h = cabinet->header;
  for (uint32_t f = 0; f < h.folderCount; ++f) {
    if (f == 0 && (h.flags & cabFlagPrevious)) continue;
    if (f + 1u == h.folderCount && (cabinet->lastFolderGoesOn || (h.flags & cabFlagNext))) continue;
    uint32_t from = cabinet->folderFileStart[f];
    if (!filesCoverFolder(cabinet->folderFiles + from, cabinet->folderFileStart[f + 1] - from,
                          cabinet->folders[f].dataSize, cabinet))
      return cabFilesMismatch;
  }
  return cabOk;
}
