/*
 * XORs a buffer in place with the low byte of a linear congruential state, stepped before each
 * byte.
 */
#include "package/scrambler.h"

void scramble(void* buffer, uint32_t length, uint32_t seed) {
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  uint32_t state = seed;
  for (uint32_t i = 0; i < length; ++i) {
    state = state * scramblerMultiplier + scramblerAddend;
    bytes[i] = static_cast<uint8_t>(bytes[i] ^ state);
  }
}
