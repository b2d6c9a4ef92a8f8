// Writes deflate's bit stream: values go in from the low end of a 16-bit
// accumulator, and every complete 16 bits leave as two bytes, low byte
// first. Bytes that would land past the output limit are dropped and noted,
// so a block that does not fit never writes outside its buffer.
#pragma once

#include <cstdint>

struct BitWriter {
  uint8_t* output = nullptr;
  uint32_t position = 0;
  uint32_t limit = 0;
  bool overflow = false;
  uint32_t bits = 0;
  uint32_t bitCount = 0;

  void start(uint8_t* out, uint32_t outLimit) {
    output = out;
    position = 0;
    limit = outLimit;
    overflow = false;
    bits = 0;
    bitCount = 0;
  }

  void putByte(uint32_t value) {
    if (position < limit) {
      output[position++] = static_cast<uint8_t>(value);
    } else {
      overflow = true;
    }
  }

  // `count` is at most 16 and `value` has no bits above it.
  void putBits(uint32_t value, uint32_t count) {
    bits |= value << bitCount;
    bitCount += count;
    if (bitCount >= 16) {
      putByte(bits);
      putByte(bits >> 8);
      bits >>= 16;
      bitCount -= 16;
    }
  }

  // Pads with zero bits up to the next byte boundary.
  void alignToByte() {
    if (bitCount > 8) {
      putByte(bits);
      putByte(bits >> 8);
    } else if (bitCount > 0) {
      putByte(bits);
    }
    bits = 0;
    bitCount = 0;
  }

  // Only on a byte boundary (after alignToByte).
  void putRawBytes(const uint8_t* bytes, uint32_t count) {
    uint32_t room = limit - position;
    if (count > room) {
      overflow = true;
      count = room;
    }
    for (uint32_t i = 0; i < count; ++i) output[position + i] = bytes[i];
    position += count;
  }
};
