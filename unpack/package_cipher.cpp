#include "unpack/package_cipher.h"

#include "unpack/package_key.h"

namespace {

void restartCipher(void* context) {
  PackageCipher* cipher = static_cast<PackageCipher*>(context);
  cipher->current = cipher->initial;
}

void applyCipher(void* context, uint8_t* data, uint32_t length) {
  rc4Crypt(&static_cast<PackageCipher*>(context)->current, data, length);
}

}  // namespace

void packageCipherSetup(PackageCipher* cipher, const char* password, size_t length) {
  packageCipherInit(&cipher->initial, password, length);
  cipher->current = cipher->initial;
  cipher->stream = StreamCipher{cipher, restartCipher, applyCipher};
}
