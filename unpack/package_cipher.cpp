/*
 * Adapts RC4 to the callbacks of a StreamCipher. Setup keys one state and copies it to a working
 * state, which alone advances; restarting copies the keyed state back, without deriving the key
 * again.
 */
#include "unpack/package_cipher.h"

#include "unpack/mem.h"
#include "unpack/package_key.h"

namespace {

void restartCipher(void* context) {
  PackageCipher* cipher = static_cast<PackageCipher*>(context);
  cipher->current = cipher->initial;
}

void applyCipher(void* context, uint8_t* data, uint32_t length) {
  rc4Crypt(&static_cast<PackageCipher*>(context)->current, data, length);
}

void saveCipher(void* context, uint8_t* state) {
  copyBytes(state, &static_cast<PackageCipher*>(context)->current, sizeof(Rc4));
}

void restoreCipher(void* context, const uint8_t* state) {
  copyBytes(&static_cast<PackageCipher*>(context)->current, state, sizeof(Rc4));
}

static_assert(sizeof(Rc4) <= maxCipherState, "the RC4 state fits a stream checkpoint");

}  // namespace

void packageCipherSetup(PackageCipher* cipher, const char* password, size_t length) {
  packageCipherInit(&cipher->initial, password, length);
  cipher->current = cipher->initial;
  // The callbacks get this cipher's address as context, so it must stay in place while the stream
  // is used.
  cipher->stream = StreamCipher{cipher, restartCipher, applyCipher, saveCipher, restoreCipher};
}
