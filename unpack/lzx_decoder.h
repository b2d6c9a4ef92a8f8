// LZX decoder for cabinet folders (windows of 2^15 to 2^21 bytes). A folder
// is decoded one cabinet data block at a time, in order; the decoder keeps
// the window, the trees and the repeat offsets from one block to the next.
// All memory comes from the caller: one block of lzxDecoderMemorySize bytes
// holds the state and the window. Nothing in the input can make the decoder
// read or write outside that memory, the input or the output buffer.
#pragma once

#include <cstdint>

#include "unpack/decode_result.h"

struct LzxDecoder;

// Bytes of memory a decoder with this window needs (state and window), or 0
// when windowBits is outside 15..21.
uint32_t lzxDecoderMemorySize(unsigned windowBits);

// Sets up a decoder in the caller's memory (any alignment) and resets it for
// a first folder. nullptr when memory is null, memorySize too small or
// windowBits out of range. The memory stays the caller's: there is nothing
// to destroy.
LzxDecoder* lzxDecoderCreate(void* memory, uint32_t memorySize, unsigned windowBits);

// Starts a new folder.
void lzxDecoderReset(LzxDecoder* decoder);

// Decodes the next data block of the folder: input holds its compressed
// bytes, outputSize is its uncompressed count (at most 32,768; every block
// but the folder's last is exactly 32,768) and output receives exactly that
// many bytes. After decodeDataError the folder cannot go on: reset first.
DecodeResult lzxDecodeBlock(LzxDecoder* decoder, const uint8_t* input, uint32_t inputSize,
                            uint8_t* output, uint32_t outputSize);
