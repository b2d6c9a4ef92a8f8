// Results of the decoders of cabinet data blocks.
#pragma once

enum DecodeResult : int {
  decodeOk = 0,
  decodeBadArgument = 1,  // a null pointer, too little memory, a size out of range
  decodeDataError = 2,    // the compressed data is damaged or truncated
};
