// Package encryption through the CryptoAPI of advapi32.dll: the cabinet is
// RC4-encrypted as one stream, chunk by chunk, into a hidden temporary file
// beside it, which then replaces it.
#include "package/crypto_api_win32.h"

#include <cstring>

#include "common/path.h"

namespace {

const char baseProvider[] = "Microsoft Base Cryptographic Provider v1.0";

// Fetches one export into a typed pointer. The cast goes through void* because GetProcAddress
// returns a generic function pointer type unrelated to Fn. Fn is deduced from the CryptoApi field
// passed in.
template <typename Fn>
bool lookUp(HMODULE library, const char* name, Fn& entry) {
  entry = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  return entry != nullptr;
}

// The && chain stops at the first missing export and leaves the later pointers unassigned, so none
// of them may be called unless `available` is 1.
bool lookUpAll(CryptoApi& crypto) {
  HMODULE library = crypto.library;
  return lookUp(library, "CryptAcquireContextA", crypto.acquireContext) &&
         lookUp(library, "CryptCreateHash", crypto.createHash) &&
         lookUp(library, "CryptHashData", crypto.hashData) &&
         lookUp(library, "CryptDeriveKey", crypto.deriveKey) &&
         lookUp(library, "CryptDestroyHash", crypto.destroyHash) &&
         lookUp(library, "CryptEncrypt", crypto.encrypt) &&
         lookUp(library, "CryptDecrypt", crypto.decrypt) &&
         lookUp(library, "CryptDestroyKey", crypto.destroyKey) &&
         lookUp(library, "CryptReleaseContext", crypto.releaseContext);
}

// Keeps the error that made an operation fail across the clean-up calls,
// so that the build's report shows the system's text for the real cause.
class KeepLastError {
 public:
  KeepLastError() : error_(GetLastError()) {}
  ~KeepLastError() { SetLastError(error_); }

 private:
  DWORD error_;
};

}  // namespace

void loadCryptoApi(CryptoApi& crypto) {
  crypto.available = 0;
  crypto.provider = 0;
  crypto.library = LoadLibraryA("advapi32.dll");
  if (!crypto.library) return;
  if (lookUpAll(crypto)) {
    // The first call opens the user's default key container. It fails when that user has none yet,
    // and the second call then creates it.
    if (crypto.acquireContext(&crypto.provider, nullptr, baseProvider, PROV_RSA_FULL, 0) ||
        crypto.acquireContext(&crypto.provider, nullptr, baseProvider, PROV_RSA_FULL,
                              CRYPT_NEWKEYSET)) {
      crypto.available = 1;
    }
  }
  // Without a provider the library is dropped at once, so a null `library` tells releaseCryptoApi
  // that there is nothing to give back.
  if (!crypto.available) {
    FreeLibrary(crypto.library);
    crypto.library = nullptr;
  }
}

// Clearing `library` and `available` makes a second call return early and makes encryptFileInPlace
// refuse to run.
void releaseCryptoApi(CryptoApi& crypto) {
  if (!crypto.library) return;
  if (crypto.available) crypto.releaseContext(crypto.provider, 0);
  FreeLibrary(crypto.library);
  crypto.library = nullptr;
  crypto.available = 0;
}

HCRYPTKEY deriveKey(const CryptoApi& crypto, const char* password) {
  HCRYPTHASH hash = 0;
  if (!crypto.createHash(crypto.provider, CALG_MD5, 0, 0, &hash)) return 0;
  HCRYPTKEY key = 0;
  bool ok = crypto.hashData(hash, reinterpret_cast<const BYTE*>(password),
                            static_cast<DWORD>(std::strlen(password)), 0) &&
            crypto.deriveKey(crypto.provider, CALG_RC4, hash, 0, &key);
  {
    // The hash is destroyed on success and failure alike, since the derived key no longer needs
    // it. The keeper's scope ends before the return, which restores the error of a failed hashData
    // or deriveKey.
    KeepLastError keep;
    crypto.destroyHash(hash);
  }
  return ok ? key : 0;
}

int encryptStream(const CryptoApi& crypto, HANDLE source, HANDLE target, uint8_t* buffer,
                  uint32_t chunkSize, HCRYPTKEY key, ProgressFn progress, void* progressArgument) {
  BOOL final = FALSE;
  uint32_t written = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(source, buffer, chunkSize, &got, nullptr)) return 0;
    // A short read marks the end. 40,000 bytes in 16,384-byte chunks are read as 16,384, 16,384
    // and 7,232, the last being final. 32,768 bytes give two full chunks, then a read of 0 that is
    // encrypted as an empty final chunk.
    if (got < chunkSize) final = TRUE;
    DWORD length = got;
    // Encrypts in place: `length` goes in as the plain byte count and comes back as the cipher
    // byte count, while chunkSize states the buffer's capacity. RC4 is a stream cipher, so the two
    // counts are equal and a full chunk still fits.
    if (!crypto.encrypt(key, 0, final, 0, buffer, &length, chunkSize)) return 0;
    DWORD put = 0;
    if (!WriteFile(target, buffer, length, &put, nullptr) || put != length) return 0;
    if (progress) {
      written += put;
      // A non-zero answer from the callback means stop, and is reported like a failure so that the
      // caller discards the partial output.
      if (progress(progressArgument, written)) return 0;
    }
    if (got < chunkSize) return 1;
  }
}

int encryptFileInPlace(const CryptoApi& crypto, const char* path, const char* password,
                       ProgressFn progress, void* progressArgument) {
  if (!crypto.available) return 0;
  uint8_t* buffer = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, encryptionChunkSize));
  if (!buffer) return 0;
  HCRYPTKEY key = deriveKey(crypto, password);
  if (!key) {
    HeapFree(GetProcessHeap(), 0, buffer);
    return 0;
  }

  int result = 0;
  char folder[MAX_PATH];
  // Stays empty until a temporary name exists; the clean-up at the end tests this before deleting.
  char temporary[MAX_PATH] = "";
  HANDLE target = INVALID_HANDLE_VALUE;
  // Share mode 0 keeps other programs from opening the file while it is being read.
  HANDLE source = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (source != INVALID_HANDLE_VALUE && std::strlen(path) < sizeof folder) {
    std::strcpy(folder, path);
    folderPart(folder);
    // The temporary file sits beside the file, so the final rename moves no data.
    if (GetTempFileNameA(folder[0] ? folder : ".", "mrv", 0, temporary)) {
      // GetTempFileNameA, given 0 as its number, has already created an empty file under this
      // name. CREATE_ALWAYS truncates it and adds the hidden attribute.
      target = CreateFileA(temporary, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN, nullptr);
      if (target != INVALID_HANDLE_VALUE) {
        result = encryptStream(crypto, source, target, buffer, encryptionChunkSize, key, progress,
                               progressArgument);
      }
    }
  }

  {
    // Both handles were opened without sharing, so they must be closed before the rename below can
    // touch either file. The block ends first, so that an error from MoveFileExA is not
    // overwritten by the restored one.
    KeepLastError keep;
    if (target != INVALID_HANDLE_VALUE) CloseHandle(target);
    if (source != INVALID_HANDLE_VALUE) CloseHandle(source);
    crypto.destroyKey(key);
    HeapFree(GetProcessHeap(), 0, buffer);
  }

  // One replacing rename instead of delete-then-rename: the file is never
  // missing, and a failure leaves it unchanged.
  if (result && !MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING)) result = 0;
  if (!result) {
    KeepLastError keep;
    if (temporary[0]) DeleteFileA(temporary);
    return 0;
  }
  // The renamed file still carries the temporary's hidden attribute, which is cleared here. The
  // result of this call does not affect the return value.
  SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
  return 1;
}
