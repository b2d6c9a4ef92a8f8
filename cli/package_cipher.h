// The cipher of an encrypted package as tolvex-cli applies it while copying
// the cabinet into the package: RC4 under the key the base provider derives
// from MD5(password). On Windows through the CryptoAPI, like the wizard;
// elsewhere (or without the provider) through the portable RC4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class PackageCipher {
 public:
  PackageCipher();
  ~PackageCipher();
  PackageCipher(const PackageCipher&) = delete;
  PackageCipher& operator=(const PackageCipher&) = delete;

  // Derives the key; false (with a reason in *error) when that fails.
  bool start(const std::string& password, std::string* error);
  // Encrypts the next `length` bytes of the stream in place; `final` on the
  // last piece. False when the cipher failed.
  bool crypt(uint8_t* data, uint32_t length, bool final);

 private:
  struct State;
  State* state_;
};
