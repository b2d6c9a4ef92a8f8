// The key of an encrypted package, derived as the Windows "Microsoft Base
// Cryptographic Provider v1.0" derives an RC4 key from an MD5 hash with its
// default key length: the first 5 bytes of MD5(password) followed by 11 zero
// bytes. Builder and extractor use the same derivation, so a package made on
// any host opens on any other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "unpack/rc4.h"

const size_t packageKeyLength = 16;

// A package password is at most 63 bytes: the wizard's password field and
// the package's prompt keep the first 63 characters of what is typed or
// pasted into them. A longer password given another way (the environment
// of a quiet package, tolvex-cli verify or extract) counts by its first 63
// bytes in the same way, so that the same long text opens the package
// everywhere.
const size_t packagePasswordLimit = 63;
inline size_t usablePasswordLength(size_t length) {
  return length < packagePasswordLimit ? length : packagePasswordLimit;
}

// password: the password's bytes without a terminator (length may be 0).
void derivePackageKey(const char* password, size_t length, uint8_t key[packageKeyLength]);

// Starts the cipher of a package encrypted with this password.
void packageCipherInit(Rc4* rc4, const char* password, size_t length);
