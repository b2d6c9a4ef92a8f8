// PackageCipher through the portable MD5 + RC4.
#include "cli/package_cipher.h"

#include <cstring>

#include "unpack/package_key.h"

struct PackageCipher::State {
  Rc4 rc4;
};

PackageCipher::PackageCipher() : state_(new State()) {}

PackageCipher::~PackageCipher() {
  // The key schedule stands for the password: wipe it.
  volatile uint8_t* bytes = reinterpret_cast<volatile uint8_t*>(state_);
  for (size_t i = 0; i < sizeof(State); ++i) bytes[i] = 0;
  delete state_;
}

bool PackageCipher::start(const std::string& password, std::string*) {
  packageCipherInit(&state_->rc4, password.data(), password.size());
  return true;
}

bool PackageCipher::crypt(uint8_t* data, uint32_t length, bool) {
  rc4Crypt(&state_->rc4, data, length);
  return true;
}
