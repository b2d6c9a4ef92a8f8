// Decodes every folder of an opened cabinet, or of a set of cabinets, and
// hands each file's bytes to a sink, file after file. Data blocks are read
// in cabinet order (so an encrypted cabinet is decrypted front to back
// once), their checksums checked, and each block decoded before any of its
// bytes reach the sink.
#pragma once

#include <cstdint>

#include "unpack/cabinet_reader.h"

// The receiver of the files. Each function returns 0 to go on; any other
// value stops the extraction, which then returns cabSinkFailed with that
// value in Cabinet::sinkCode.
struct CabinetSink {
  void* context;
  int (*beginFile)(void* context, uint32_t index, const CabinetFile& file);
  int (*writeFile)(void* context, const uint8_t* data, uint32_t length);
  int (*endFile)(void* context, uint32_t index, const CabinetFile& file);
  // After every data block, with the uncompressed bytes decoded so far; may be null.
  int (*progress)(void* context, uint32_t bytesDone);
};

// Reads and decodes everything. A sink with null file functions only
// checks (every checksum, the full decode, that each file's bytes exist).
// A folder or file that continues in a neighbouring cabinet gives
// cabNeedsNeighbour.
CabinetStatus extractCabinet(Cabinet* cabinet, const CabinetSink& sink);

// The same over the cabinets of one set, opened in order (the caller
// checks that they belong together): a folder that goes on in the next
// cabinet is decoded as one, split data blocks joined, and each file that
// appears in several cabinets is delivered once. The sink's index is the
// file's index within the first cabinet that lists it; sinkCode is set in
// cabinets[0].
CabinetStatus extractCabinetSet(Cabinet* cabinets, uint32_t count, const CabinetSink& sink);
