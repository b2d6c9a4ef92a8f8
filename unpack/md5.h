// MD5 message digest, used to derive the package key from a password.
// Freestanding: no allocation, no library calls; the caller owns the state.
#pragma once

#include <cstddef>
#include <cstdint>

struct Md5 {
  uint32_t state[4];
  uint64_t length;  // bytes hashed so far
  uint8_t block[64];
};

void md5Init(Md5* md5);
void md5Update(Md5* md5, const void* data, size_t length);
void md5Final(Md5* md5, uint8_t digest[16]);

// One-shot digest of a buffer.
void md5Digest(const void* data, size_t length, uint8_t digest[16]);
