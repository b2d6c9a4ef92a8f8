// Turns the data blocks of one folder back into its bytes, one block at a
// time: stored blocks are copied, MSZIP blocks inflated with the previous
// block as dictionary, LZX blocks decoded as frames of one stream.
#pragma once

#include <cstdint>

#include "common/compressor.h"
#include "unpack/cabinet_reader.h"

enum : uint16_t {
  methodStored = 0,
  methodMszip = 1,
  methodQuantum = 2,
  methodLzx = 3,
};

// Largest compressed payload of one data block: 32 KB plus the worst
// growth the formats allow.
constexpr uint32_t maxBlockInput = 32768 + 6144;
constexpr uint32_t maxBlockOutput = 32768;

struct BlockDecoder {
  uint16_t compression;  // the folder's compression word
  uint16_t method;
  uint8_t windowBits;
  void* state;    // the memory of the decoder, from `alloc`
  void* decoder;  // the Inflater or LzxDecoder set up in it
  AllocFn alloc;
  FreeFn free;
};

// Prepares a decoder for a folder with the given compression word.
CabinetStatus blockDecoderOpen(BlockDecoder* decoder, uint16_t compression, AllocFn alloc, FreeFn free);

// Prepares the decoder for the next folder: reset when that folder has
// the same compression word, else set up anew (so that many small folders
// of one method cost one set-up of the decoder's memory, not one each).
CabinetStatus blockDecoderNextFolder(BlockDecoder* decoder, uint16_t compression, AllocFn alloc, FreeFn free);

// Decodes one block of `inLength` bytes into exactly `outLength` bytes.
CabinetStatus blockDecoderRun(BlockDecoder* decoder, const uint8_t* in, uint32_t inLength, uint8_t* out,
                              uint32_t outLength);

void blockDecoderClose(BlockDecoder* decoder);
