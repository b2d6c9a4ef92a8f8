// RC4: key scheduling over a 256-byte permutation, then one key-stream byte
// XORed into each data byte.
#include "unpack/rc4.h"

void rc4Init(Rc4* rc4, const uint8_t* key, size_t keyLength) {
  for (int k = 0; k < 256; ++k) rc4->s[k] = static_cast<uint8_t>(k);
  uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    uint8_t t = rc4->s[k];
    j = static_cast<uint8_t>(j + t + key[k % keyLength]);
    rc4->s[k] = rc4->s[j];
    rc4->s[j] = t;
  }
  rc4->i = 0;
  rc4->j = 0;
}

void rc4Crypt(Rc4* rc4, uint8_t* data, size_t length) {
  uint8_t i = rc4->i, j = rc4->j;
  uint8_t* s = rc4->s;
  for (size_t n = 0; n < length; ++n) {
    i = static_cast<uint8_t>(i + 1);
    uint8_t t = s[i];
    j = static_cast<uint8_t>(j + t);
    s[i] = s[j];
    s[j] = t;
    data[n] ^= s[static_cast<uint8_t>(s[i] + t)];
  }
  rc4->i = i;
  rc4->j = j;
}
