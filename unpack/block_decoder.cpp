#include "unpack/block_decoder.h"

#include "unpack/mem.h"

CabinetStatus blockDecoderOpen(BlockDecoder* decoder, uint16_t compression, AllocFn alloc, FreeFn free) {
  fillBytes(decoder, 0, sizeof *decoder);
  decoder->method = compression & 0x000F;
  decoder->windowBits = static_cast<uint8_t>((compression >> 8) & 0x1F);
  decoder->alloc = alloc;
  decoder->free = free;
  switch (decoder->method) {
    case methodStored: return cabOk;
    default: return cabUnsupported;
  }
}

CabinetStatus blockDecoderRun(BlockDecoder* decoder, const uint8_t* in, uint32_t inLength, uint8_t* out,
                              uint32_t outLength) {
  switch (decoder->method) {
    case methodStored:
      if (inLength != outLength) return cabDecodeFailed;
      copyBytes(out, in, inLength);
      return cabOk;
    default: return cabUnsupported;
  }
}

void blockDecoderClose(BlockDecoder* decoder) {
  if (decoder->state) decoder->free(decoder->state);
  decoder->state = nullptr;
}
