// MD5, RC4 and the package key against published test vectors and the value
// the Windows base provider gives for the password "secret".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "unpack/md5.h"
#include "unpack/package_key.h"
#include "unpack/rc4.h"

namespace {

std::string hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

TEST(Md5, Rfc1321Vectors) {
  struct Case {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // The 62-character text leaves no room for the bit count, so padding spills into a second block;
  // the 80-character one fills a block and carries 16 bytes over.
  for (const Case& c : cases) {
    uint8_t digest[16];
    md5Digest(c.text, strlen(c.text), digest);
    EXPECT_EQ(hex(digest, 16), c.digest) << '"' << c.text << '"';
  }
}

TEST(Md5, PiecewiseEqualsOneShot) {
  // Lengths around the 56- and 64-byte padding edges, fed in uneven pieces.
  uint8_t data[300];
  for (int i = 0; i < 300; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  // 55 bytes is the most that still fits the 0x80 byte and the bit count in one block, and 56
  // needs a second. 119 and 120 repeat that edge one block later.
  for (size_t length : {55, 56, 57, 63, 64, 65, 119, 120, 128, 300}) {
    uint8_t whole[16], pieces[16];
    md5Digest(data, length, whole);
    Md5 md5;
    md5Init(&md5);
    // Pieces grow as 1, 3, 7, 15, 31, 63, 127, so calls start at offsets 0, 1, 4, 11, 26, 57, 120
    // and 247, and fill the block from varied positions. The last piece is cut to what remains.
    for (size_t at = 0, step = 1; at < length; at += step, step = step * 2 + 1)
      md5Update(&md5, data + at, step < length - at ? step : length - at);
    md5Final(&md5, pieces);
    EXPECT_EQ(hex(whole, 16), hex(pieces, 16)) << length;
  }
}

TEST(Rc4, KnownVectorsAndStreamContinuity) {
  struct Case {
    const char* key;
    const char* text;
    const char* cipher;
  } cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
  };
  for (const Case& c : cases) {
    uint8_t buffer[32];
    size_t n = strlen(c.text);
    memcpy(buffer, c.text, n);
    Rc4 rc4;
    rc4Init(&rc4, reinterpret_cast<const uint8_t*>(c.key), strlen(c.key));
    // One byte, then the rest: the key stream must run on across calls.
    rc4Crypt(&rc4, buffer, 1);
    // Continues at the second key stream byte; a cipher that restarted on each call would fail
    // here. Texts need at least one character, or n - 1 would wrap.
    rc4Crypt(&rc4, buffer + 1, n - 1);
    EXPECT_EQ(hex(buffer, n), c.cipher) << c.key;
  }
}

TEST(PackageKey, MatchesTheBaseProvider) {
  uint8_t key[packageKeyLength];
  derivePackageKey("secret", 6, key);
  uint8_t digest[16];
  md5Digest("secret", 6, digest);
  // The key is checked in two parts: five bytes equal to the digest, then eleven zeros.
  EXPECT_EQ(hex(key, 5), hex(digest, 5));
  for (size_t i = 5; i < packageKeyLength; ++i) EXPECT_EQ(key[i], 0) << i;

  // Checked against the CryptoAPI: 16 zero bytes under "secret".
  uint8_t data[16] = {};
  // RC4 XORs its key stream into the data, so zero bytes come out as the key stream itself.
  Rc4 rc4;
  packageCipherInit(&rc4, "secret", 6);
  rc4Crypt(&rc4, data, sizeof data);
  EXPECT_EQ(hex(data, 16), "0fca62fa07da22aa087b127360d73b1a");
}

// A length of 0 is valid: md5Final still pads and transforms one block, and the key keeps the
// first five digest bytes.
TEST(PackageKey, EmptyPasswordHashesZeroBytes) {
  uint8_t key[packageKeyLength];
  derivePackageKey("", 0, key);
  EXPECT_EQ(hex(key, 16), "d41d8cd98f0000000000000000000000");
}

}  // namespace
