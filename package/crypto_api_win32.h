// Package encryption through the CryptoAPI: RC4 under a key the base
// provider derives from the MD5 digest of the password. The entry points are
// looked up at start-up; when any piece is missing encryption is not offered.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <cstdint>

#include "package/progress.h"

using CryptAcquireContextFn = BOOL(WINAPI*)(HCRYPTPROV*, LPCSTR, LPCSTR, DWORD, DWORD);
using CryptCreateHashFn = BOOL(WINAPI*)(HCRYPTPROV, ALG_ID, HCRYPTKEY, DWORD, HCRYPTHASH*);
using CryptHashDataFn = BOOL(WINAPI*)(HCRYPTHASH, const BYTE*, DWORD, DWORD);
using CryptDeriveKeyFn = BOOL(WINAPI*)(HCRYPTPROV, ALG_ID, HCRYPTHASH, DWORD, HCRYPTKEY*);
using CryptDestroyHashFn = BOOL(WINAPI*)(HCRYPTHASH);
using CryptEncryptFn = BOOL(WINAPI*)(HCRYPTKEY, HCRYPTHASH, BOOL, DWORD, BYTE*, DWORD*, DWORD);
using CryptDecryptFn = BOOL(WINAPI*)(HCRYPTKEY, HCRYPTHASH, BOOL, DWORD, BYTE*, DWORD*);
using CryptDestroyKeyFn = BOOL(WINAPI*)(HCRYPTKEY);
using CryptReleaseContextFn = BOOL(WINAPI*)(HCRYPTPROV, DWORD);

// AppState.crypto: filled once at start-up, alive until exit.
struct CryptoApi {
  int32_t available;  // 1 when the library, all nine entry points and a provider were obtained
  HMODULE library;
  HCRYPTPROV provider;
  CryptAcquireContextFn acquireContext;
  CryptCreateHashFn createHash;
  CryptHashDataFn hashData;
  CryptDeriveKeyFn deriveKey;
  CryptDestroyHashFn destroyHash;
  CryptEncryptFn encrypt;
  CryptDecryptFn decrypt;
  CryptDestroyKeyFn destroyKey;
  CryptReleaseContextFn releaseContext;
};

constexpr uint32_t encryptionChunkSize = 16384;

// Loads "advapi32.dll", its nine entry points and a context of the
// "Microsoft Base Cryptographic Provider v1.0". Leaves `available` at 1 or 0.
void loadCryptoApi(CryptoApi& crypto);
// Releases the provider context and the library, as far as they were taken.
void releaseCryptoApi(CryptoApi& crypto);

// An RC4 key derived (provider default length) from the MD5 digest of the
// password's bytes without the terminator. 0 on failure.
HCRYPTKEY deriveKey(const CryptoApi& crypto, const char* password);

// Encrypts `source` into `target` chunk by chunk through `buffer` (of
// `chunkSize` bytes). The chunk that comes back short is the final one; a
// source whose size is a multiple of the chunk size ends with an empty final
// chunk. `progress` (may be null) gets the bytes written so far after every
// chunk. 1 on success, 0 on failure or stop.
int encryptStream(const CryptoApi& crypto, HANDLE source, HANDLE target, uint8_t* buffer,
                  uint32_t chunkSize, HCRYPTKEY key, ProgressFn progress, void* progressArgument);

// Replaces the file at `path` by its encrypted form: the cipher text goes to a
// hidden temporary file ("mrv" prefix) in the same folder, which then takes
// the file's name in one replacing rename, so the file is never missing.
// 1 on success, 0 on failure or stop; after a failure the file is as it was
// and no temporary file is left behind.
int encryptFileInPlace(const CryptoApi& crypto, const char* path, const char* password,
                       ProgressFn progress, void* progressArgument);
