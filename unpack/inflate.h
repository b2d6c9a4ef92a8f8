// Inflate (RFC 1951 deflate decoder) for MSZIP cabinet folders: each data
// block is "CK" and a complete deflate stream whose back-references may
// reach up to 32 KB into the data of the blocks before it in the folder.
// All memory comes from the caller (inflaterMemorySize bytes); nothing in
// the input can make it read or write outside that memory, the input or
// the output buffer.
#pragma once

#include <cstdint>

#include "unpack/decode_result.h"

struct Inflater;

uint32_t inflaterMemorySize();

// Sets up an inflater in the caller's memory (any alignment), reset for a
// first folder; nullptr when memory is null or too small.
Inflater* inflaterCreate(void* memory, uint32_t memorySize);

// Starts a new folder: the next block has no history.
void inflaterReset(Inflater* inflater);

// Decodes one MSZIP data block: "CK" and a deflate stream that must end in a
// final block and produce exactly outputSize bytes (at most 32,768). After
// decodeDataError the folder cannot go on (later blocks may refer to the
// refused one): every further block is refused until inflaterReset.
DecodeResult inflaterDecodeMszip(Inflater* inflater, const uint8_t* input, uint32_t inputSize,
                                 uint8_t* output, uint32_t outputSize);

// Decodes one raw deflate stream (no "CK") into output, of at most
// outputCapacity bytes (at most 32,768), with the same history rules;
// *produced receives the count. For tests and tools.
DecodeResult inflaterDecodeRaw(Inflater* inflater, const uint8_t* input, uint32_t inputSize,
                               uint8_t* output, uint32_t outputCapacity, uint32_t* produced);
