// PackageCipher through the CryptoAPI, the wizard's way; the portable RC4
// (which gives the same bytes) when the provider is missing.
#include "cli/package_cipher.h"

#include "package/crypto_api_win32.h"
#include "unpack/package_key.h"

// A non-null key selects the CryptoAPI in crypt(); a null one selects rc4.
struct PackageCipher::State {
  CryptoApi crypto;
  HCRYPTKEY key;
  Rc4 rc4;
};

// State() zero-initialises, so key is null until start() derives one.
PackageCipher::PackageCipher() : state_(new State()) {}

PackageCipher::~PackageCipher() {
  // The key goes first, while the CryptoAPI functions that destroy it are still loaded.
  if (state_->key) state_->crypto.destroyKey(state_->key);
  releaseCryptoApi(state_->crypto);
  // Writes through volatile are not optimised away, though the memory is freed right after.
  volatile uint8_t* bytes = reinterpret_cast<volatile uint8_t*>(&state_->rc4);
  for (size_t i = 0; i < sizeof(Rc4); ++i) bytes[i] = 0;
  delete state_;
}

bool PackageCipher::start(const std::string& password, std::string* error) {
  loadCryptoApi(state_->crypto);
  if (!state_->crypto.available) {
    packageCipherInit(&state_->rc4, password.data(), password.size());
    return true;
  }
  state_->key = deriveKey(state_->crypto, password.c_str());
  if (!state_->key) {
    *error = "the CryptoAPI could not derive the key";
    return false;
  }
  return true;
}

bool PackageCipher::crypt(uint8_t* data, uint32_t length, bool final) {
  if (!state_->key) {
    rc4Crypt(&state_->rc4, data, length);
    return true;
  }
  DWORD size = length;
  // A stream cipher returns as many bytes as it takes, so a changed size counts as failure.
  return state_->crypto.encrypt(state_->key, 0, final ? TRUE : FALSE, 0, data, &size, length) && size == length;
}
