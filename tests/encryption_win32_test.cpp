// Package encryption under Wine's CryptoAPI: the chunking and final flag seen
// by the cipher, the key derivation, and what is left on disk after failures.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "package/crypto_api_win32.h"
#include "support/win32_files.h"
#include "unpack/package_key.h"

namespace {

struct CipherCall {
  DWORD length;
  BOOL final;
};

// The cipher calls of the running test; the wrapper below forwards to the
// real CryptEncrypt.
std::vector<CipherCall> cipherCalls;
CryptEncryptFn realEncrypt = nullptr;

BOOL WINAPI countingEncrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                            DWORD* length, DWORD size) {
  cipherCalls.push_back({*length, final});
  return realEncrypt(key, hash, final, flags, data, length, size);
}

struct ProgressLog {
  std::vector<uint32_t> values;
  size_t stopAt = SIZE_MAX;  // answer "stop" at this call
};

int logProgress(void* argument, uint32_t bytesDone) {
  ProgressLog* log = static_cast<ProgressLog*>(argument);
  log->values.push_back(bytesDone);
  return log->values.size() - 1 == log->stopAt ? 1 : 0;
}

class Encryption : public ::testing::Test {
 protected:
  void SetUp() override {
    loadCryptoApi(crypto);
    ASSERT_EQ(crypto.available, 1);
    folder = testfiles::makeTempFolder("tolvex-encrypt");
  }
  void TearDown() override {
    testfiles::removeFolder(folder);
    releaseCryptoApi(crypto);
  }

  // The whole of `plain` encrypted in one cipher call, for comparison.
  std::vector<uint8_t> encryptInOneCall(const std::vector<uint8_t>& plain, const char* password) {
    HCRYPTKEY key = deriveKey(crypto, password);
    EXPECT_NE(key, 0u);
    std::vector<uint8_t> data = plain;
    data.resize(plain.size() + 1);
    DWORD length = static_cast<DWORD>(plain.size());
    EXPECT_TRUE(crypto.encrypt(key, 0, TRUE, 0, data.data(), &length, static_cast<DWORD>(data.size())));
    crypto.destroyKey(key);
    data.resize(plain.size());
    return data;
  }

  CryptoApi crypto{};
  std::string folder;
};

std::vector<uint8_t> pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return bytes;
}

}  // namespace

TEST_F(Encryption, BaseProviderKeyIsTheFirstFiveDigestBytes) {
  // Known answer: "secret" over 16 zero bytes.
  std::vector<uint8_t> cipher = encryptInOneCall(std::vector<uint8_t>(16), "secret");
  const uint8_t expected[16] = {0x0f, 0xca, 0x62, 0xfa, 0x07, 0xda, 0x22, 0xaa,
                                0x08, 0x7b, 0x12, 0x73, 0x60, 0xd7, 0x3b, 0x1a};
  EXPECT_EQ(cipher, std::vector<uint8_t>(expected, expected + 16));
}

TEST_F(Encryption, FileIsCipheredInChunksEndingWithAFinalOne) {
  struct Case {
    size_t size;
    std::vector<DWORD> lengths;  // the last call alone is final
  };
  const Case cases[] = {
      {0, {0}},
      {100, {100}},
      {16384, {16384, 0}},
      {32768, {16384, 16384, 0}},
      {40000, {16384, 16384, 7232}},
  };
  realEncrypt = crypto.encrypt;
  CryptoApi counting = crypto;
  counting.encrypt = countingEncrypt;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string path = folder + "cabinet.tmp";
    std::vector<uint8_t> plain = pattern(c.size);
    testfiles::writeBytes(path, plain);
    cipherCalls.clear();
    ProgressLog progress;
    ASSERT_EQ(encryptFileInPlace(counting, path.c_str(), "pass word", logProgress, &progress), 1);

    ASSERT_EQ(cipherCalls.size(), c.lengths.size());
    uint32_t done = 0;
    for (size_t i = 0; i < cipherCalls.size(); ++i) {
      EXPECT_EQ(cipherCalls[i].length, c.lengths[i]);
      EXPECT_EQ(cipherCalls[i].final != 0, i + 1 == cipherCalls.size());
      done += c.lengths[i];
      ASSERT_LT(i, progress.values.size());
      EXPECT_EQ(progress.values[i], done);
    }
    // The key stream runs on across the chunks: same as one call over all.
    EXPECT_EQ(testfiles::readBytes(path), encryptInOneCall(plain, "pass word"));
    EXPECT_EQ(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(testfiles::listFolder(folder), std::vector<std::string>{"cabinet.tmp"});
    DeleteFileA(path.c_str());
  }
}

TEST_F(Encryption, EmptyPasswordStillEncrypts) {
  std::string path = folder + "cabinet.tmp";
  std::vector<uint8_t> plain = pattern(5000);
  testfiles::writeBytes(path, plain);
  ASSERT_EQ(encryptFileInPlace(crypto, path.c_str(), "", nullptr, nullptr), 1);
  std::vector<uint8_t> cipher = testfiles::readBytes(path);
  EXPECT_NE(cipher, plain);
  EXPECT_EQ(cipher, encryptInOneCall(plain, ""));
}

// Every failure gives 0, keeps the file as it was and leaves no temporary
// file in the folder.
TEST_F(Encryption, FailuresKeepTheFileAndLeaveNoTemporaryFile) {
  enum Fault { unavailable, stopAtFirst, stopAtLast, heldOpen, missing };
  const Fault faults[] = {unavailable, stopAtFirst, stopAtLast, heldOpen, missing};
  for (Fault fault : faults) {
    SCOPED_TRACE(static_cast<int>(fault));
    std::string path = folder + "cabinet.tmp";
    std::vector<uint8_t> plain = pattern(40000);
    if (fault != missing) testfiles::writeBytes(path, plain);
    CryptoApi api = crypto;
    if (fault == unavailable) api.available = 0;
    ProgressLog progress;
    if (fault == stopAtFirst) progress.stopAt = 0;
    if (fault == stopAtLast) progress.stopAt = 2;
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (fault == heldOpen) {
      holder = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    }

    EXPECT_EQ(encryptFileInPlace(api, path.c_str(), "pw", logProgress, &progress), 0);

    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    if (fault == missing) {
      EXPECT_TRUE(testfiles::listFolder(folder).empty());
    } else {
      EXPECT_EQ(testfiles::readBytes(path), plain);
      EXPECT_EQ(testfiles::listFolder(folder), std::vector<std::string>{"cabinet.tmp"});
    }
    DeleteFileA(path.c_str());
  }
}

// The portable cipher (used by tolvex-cli off Windows and by the extractor)
// must give the provider's bytes for every password.
TEST_F(Encryption, PortableDerivationEqualsTheProvider) {
  const std::string passwords[] = {
      "",
      "x",
      std::string(63, 'p') ,
      "secret",
      "\xE4\xF6\xFC\xDF \x80\xFF\x01",
  };
  std::vector<uint8_t> plain = pattern(40000);
  for (const std::string& password : passwords) {
    SCOPED_TRACE(password);
    std::vector<uint8_t> portable = plain;
    Rc4 rc4;
    packageCipherInit(&rc4, password.data(), password.size());
    // In uneven pieces: the key stream runs on across calls.
    rc4Crypt(&rc4, portable.data(), 1000);
    rc4Crypt(&rc4, portable.data() + 1000, portable.size() - 1000);
    EXPECT_EQ(portable, encryptInOneCall(plain, password.c_str()));
  }
}
