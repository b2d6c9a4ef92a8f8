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

// password: the password's bytes without a terminator (length may be 0).
void derivePackageKey(const char* password, size_t length, uint8_t key[packageKeyLength]);

// Starts the cipher of a package encrypted with this password.
void packageCipherInit(Rc4* rc4, const char* password, size_t length);
