// What unpacking a cabinet will write, known before the first byte is: the
// callers compare it with the free space of the target's volume, so that a
// package whose files cannot fit is refused with nothing written.
#pragma once

#include <cstdint>

#include "unpack/cabinet_reader.h"

// The sum of the cabinet's file sizes, leaving out the records continued
// from a previous cabinet (they are counted in the cabinet where the file
// begins), so that the sums over the cabinets of a set count each file once.
uint64_t unpackedSize(const Cabinet& cabinet);
