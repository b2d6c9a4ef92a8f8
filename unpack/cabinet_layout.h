// The checks and indexes the cabinet reader makes once the records are
// read: where each folder's data lies, and which files each folder holds.
// Both are one pass over their input, so that the readers stay linear in
// the cabinet's size whatever its counts and offsets say.
#pragma once

#include <cstdint>

#include "unpack/cabinet_reader.h"

// Checks that the folders' data follows the records (which end at
// `recordsEnd`) in folder order, each folder's blocks after the previous
// folder's last, and sets every CabinetFolder::dataEnd and dataSize and
// Cabinet::blocksWithoutChecksum. First from the
// records alone (offsets in order, room for each folder's block headers),
// then by walking the block headers forward. Keeps a stream checkpoint at
// the first folder's data, so that decoding starts there again without
// going back to the first byte of an encrypted cabinet.
CabinetStatus checkFolderLayout(Cabinet* cabinet, uint32_t recordsEnd);

// Fills Cabinet::folderFiles (each folder's files in offset order),
// folderFileStart and lastFolderGoesOn.
// A record marked as continued from the previous cabinet and into the next
// one belongs to a folder that is both the first and the last: with more
// than one folder it is damaged.
CabinetStatus groupFilesByFolder(Cabinet* cabinet);

// A file of a set of cabinets: its cabinet (high 16 bits) and its index
// there; in one cabinet, the index alone.
inline uint32_t fileRef(uint32_t cabinet, uint32_t file) { return cabinet << 16 | file; }
inline const CabinetFile& fileOfRef(const Cabinet* cabinets, uint32_t ref) {
  return cabinets[ref >> 16].files[ref & 0xFFFF];
}

// Sorts the files of one folder by offset: an empty file before a file
// that starts where it stands, else in record order.
void sortFilesByOffset(uint32_t* refs, uint32_t count, const Cabinet* cabinets);

// Whether the files of a folder, in the order above, cover its `size`
// bytes of data exactly: each starts where the one before it ended, the
// first at 0, and the last ends where the data ends. Every writer lays a
// folder's files out so; anything else is a damaged record (a file cut
// short, or reaching into the next file's bytes or past the data).
bool filesCoverFolder(const uint32_t* refs, uint32_t count, uint64_t size, const Cabinet* cabinets);

// The same check for every folder that lies wholly in this cabinet: not a
// first folder that may go on from the previous cabinet, nor a last one
// that goes on in the next (those are checked when the set is extracted).
CabinetStatus checkFileCoverage(const Cabinet* cabinet);
