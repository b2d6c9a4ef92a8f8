// Key derivation of encrypted packages (see package_key.h).
#include "unpack/package_key.h"

#include "unpack/md5.h"

void derivePackageKey(const char* password, size_t length, uint8_t key[packageKeyLength]) {
  uint8_t digest[16];
  md5Digest(password, length, digest);
  // The base provider keeps 40 bits of the digest and zeroes the rest.
  for (size_t i = 0; i < packageKeyLength; ++i) key[i] = i < 5 ? digest[i] : 0;
}

void packageCipherInit(Rc4* rc4, const char* password, size_t length) {
  uint8_t key[packageKeyLength];
  derivePackageKey(password, length, key);
  rc4Init(rc4, key, packageKeyLength);
}
