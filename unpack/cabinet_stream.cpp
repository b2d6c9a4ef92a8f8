#include "unpack/cabinet_stream.h"

#include "unpack/mem.h"

void streamInit(CabinetStream* stream, const ByteSource& source, uint32_t base, const StreamCipher* cipher) {
  stream->source = source;
  stream->base = base;
  stream->limit = base <= source.size ? source.size - base : 0;
  stream->cipher = cipher;
  stream->bufferStart = 0;
  stream->bufferLength = 0;
  stream->hasCheckpoint = false;
  stream->checkpointStart = 0;
  if (cipher) cipher->restart(cipher->context);
}

namespace {

// Goes back to decrypt from the checkpoint when it lies at or before
// `offset`, else from the first byte; returns where decryption goes on.
uint32_t rewind(CabinetStream* s, uint32_t offset) {
  if (s->hasCheckpoint && s->checkpointStart <= offset) {
    s->cipher->restore(s->cipher->context, s->checkpointState);
    return s->checkpointStart;
  }
  s->cipher->restart(s->cipher->context);
  return 0;
}

// Loads the chunk that holds `offset`. Without a cipher it reads there
// directly; with one it must pass every byte in between through the cipher.
bool refill(CabinetStream* s, uint32_t offset) {
  uint32_t next = s->bufferStart + s->bufferLength;
  if (!s->cipher) {
    next = offset;
  } else if (offset < next) {
    next = rewind(s, offset);
  }
  for (;;) {
    uint32_t length = s->limit - next;
    if (length > sizeof s->buffer) length = sizeof s->buffer;
    if (length == 0) return false;
    if (s->source.readAt(s->source.context, s->base + next, s->buffer, length) != length) {
      s->bufferLength = 0;
      // The cipher has not moved past `next`: decryption goes on from there.
      s->bufferStart = next;
      return false;
    }
    if (s->cipher) {
      s->cipher->save(s->cipher->context, s->bufferState);
      s->cipher->apply(s->cipher->context, s->buffer, length);
    }
    s->bufferStart = next;
    s->bufferLength = length;
    if (offset < next + length) return true;
    next += length;
  }
}

}  // namespace

bool streamRead(CabinetStream* s, uint32_t offset, void* out, uint32_t length) {
  if (offset > s->limit || length > s->limit - offset) return false;
  uint8_t* to = static_cast<uint8_t*>(out);
  while (length > 0) {
    if (offset < s->bufferStart || offset >= s->bufferStart + s->bufferLength) {
      if (!refill(s, offset)) return false;
    }
    uint32_t inBuffer = s->bufferStart + s->bufferLength - offset;
    uint32_t take = length < inBuffer ? length : inBuffer;
    copyBytes(to, s->buffer + (offset - s->bufferStart), take);
    to += take;
    offset += take;
    length -= take;
  }
  return true;
}

bool streamCheckpoint(CabinetStream* s, uint32_t offset) {
  uint8_t byte;
  if (!streamRead(s, offset, &byte, 1)) return false;
  if (!s->cipher) return true;
  copyBytes(s->checkpointState, s->bufferState, maxCipherState);
  s->checkpointStart = s->bufferStart;
  s->hasCheckpoint = true;
  return true;
}
