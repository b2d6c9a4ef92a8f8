// The checks and indexes the cabinet reader makes once the records are
// read: where each folder's data lies, and which files each folder holds.
// Both are one pass over their input, so that the readers stay linear in
// the cabinet's size whatever its counts and offsets say.
#pragma once

#include <cstdint>

#include "unpack/cabinet_reader.h"

// Checks that the folders' data follows the records (which end at
// `recordsEnd`) in folder order, each folder's blocks after the previous
// folder's last, and sets every CabinetFolder::dataEnd. First from the
// records alone (offsets in order, room for each folder's block headers),
// then by walking the block headers forward. Keeps a stream checkpoint at
// the first folder's data, so that decoding starts there again without
// going back to the first byte of an encrypted cabinet.
CabinetStatus checkFolderLayout(Cabinet* cabinet, uint32_t recordsEnd);

// Fills Cabinet::folderFiles, folderFileStart and lastFolderGoesOn.
// A record marked as continued from the previous cabinet and into the next
// one belongs to a folder that is both the first and the last: with more
// than one folder it is damaged.
CabinetStatus groupFilesByFolder(Cabinet* cabinet);
