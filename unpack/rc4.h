// RC4 stream cipher: the cipher of encrypted packages. The key stream runs
// on from one rc4Crypt call to the next, so a cabinet can be decrypted in
// pieces of any size.
#pragma once

#include <cstddef>
#include <cstdint>

struct Rc4 {
  uint8_t s[256];
  uint8_t i;
  uint8_t j;
};

// keyLength 1 to 256 bytes.
void rc4Init(Rc4* rc4, const uint8_t* key, size_t keyLength);

// Encrypts or decrypts (the same operation) length bytes in place.
void rc4Crypt(Rc4* rc4, uint8_t* data, size_t length);
