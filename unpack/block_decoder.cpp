#include "unpack/block_decoder.h"

#include "unpack/inflate.h"
#include "unpack/lzx_decoder.h"
#include "unpack/mem.h"

// The package stub reads only what the package writers put in a package
// (LZX, and stored blocks): it is built with TOLVEX_STUB_READER and leaves
// the inflater out, to fit the room a package gives it.
#ifdef TOLVEX_STUB_READER
constexpr bool readsMszip = false;
#else
constexpr bool readsMszip = true;
#endif

CabinetStatus blockDecoderOpen(BlockDecoder* decoder, uint16_t compression, AllocFn alloc, FreeFn free) {
  fillBytes(decoder, 0, sizeof *decoder);
  decoder->compression = compression;
  decoder->method = compression & 0x000F;
  decoder->windowBits = static_cast<uint8_t>((compression >> 8) & 0x1F);
  decoder->alloc = alloc;
  decoder->free = free;
  uint32_t size = 0;
  switch (decoder->method) {
    case methodStored: return cabOk;
    case methodMszip:
      if (!readsMszip) return cabUnsupported;
      size = inflaterMemorySize();
      break;
    case methodLzx:
      size = lzxDecoderMemorySize(decoder->windowBits);
      if (size == 0) return cabUnsupported;  // a window outside 2^15 .. 2^21
      break;
    default: return cabUnsupported;
  }
  decoder->state = alloc(size);
  if (!decoder->state) return cabOutOfMemory;
  void* created = decoder->method == methodMszip
                      ? static_cast<void*>(inflaterCreate(decoder->state, size))
                      : static_cast<void*>(lzxDecoderCreate(decoder->state, size, decoder->windowBits));
  if (!created) return cabUnsupported;
  decoder->decoder = created;
  return cabOk;
}

CabinetStatus blockDecoderNextFolder(BlockDecoder* decoder, uint16_t compression, AllocFn alloc, FreeFn free) {
  // A stored folder has no decoder object, so its method alone allows reuse.
  if (decoder->compression == compression && (decoder->decoder || decoder->method == methodStored)) {
    if (decoder->method == methodMszip) inflaterReset(static_cast<Inflater*>(decoder->decoder));
    if (decoder->method == methodLzx) lzxDecoderReset(static_cast<LzxDecoder*>(decoder->decoder));
    return cabOk;
  }
  blockDecoderClose(decoder);
  return blockDecoderOpen(decoder, compression, alloc, free);
}

CabinetStatus blockDecoderRun(BlockDecoder* decoder, const uint8_t* in, uint32_t inLength, uint8_t* out,
                              uint32_t outLength) {
  DecodeResult result = decodeOk;
  switch (decoder->method) {
    case methodStored:
      if (inLength != outLength) return cabDecodeFailed;
      copyBytes(out, in, inLength);
      return cabOk;
    case methodMszip:
      if (!readsMszip) return cabUnsupported;
      result = inflaterDecodeMszip(static_cast<Inflater*>(decoder->decoder), in, inLength, out, outLength);
      break;
    case methodLzx:
      result = lzxDecodeBlock(static_cast<LzxDecoder*>(decoder->decoder), in, inLength, out, outLength);
      break;
    default: return cabUnsupported;
  }
  return result == decodeOk ? cabOk : cabDecodeFailed;
}

void blockDecoderClose(BlockDecoder* decoder) {
  if (decoder->state) decoder->free(decoder->state);
  decoder->state = nullptr;
  decoder->decoder = nullptr;
}
