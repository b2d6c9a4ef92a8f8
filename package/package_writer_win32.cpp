// writePackage on Win32: extractor image from resource "BIN" 110, the
// configuration block, then the cabinet copied through the caller's buffer.
#include <windows.h>

#include "common/little_endian.h"
#include "package/crc32.h"
#include "package/package_config.h"
#include "package/package_writer.h"
#include "package/scrambler.h"

namespace {

// WriteFile can report success after storing fewer bytes than asked, so the count is compared as
// well; a short write fails the package.
bool writeAll(HANDLE file, const void* data, DWORD length) {
  DWORD written = 0;
  return WriteFile(file, data, length, &written, nullptr) && written == length;
}

// Steps 3 to 8: everything written once both files are open. Returns the
// package size, 0 on failure.
uint32_t writeContents(HANDLE cabinet, HANDLE package, const PackageJob& job, uint32_t totalSize,
                       uint8_t* buffer) {
  HRSRC info = FindResourceA(nullptr, MAKEINTRESOURCEA(110), "BIN");
  // A shorter resource is refused, because the code below reads the image and then the four seed
  // bytes that follow it.
  if (!info || SizeofResource(nullptr, info) < extractorResourceSize) return 0;
  HGLOBAL loaded = LoadResource(nullptr, info);
  const uint8_t* resource = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
  if (!resource) return 0;

  // Resource memory is read-only, so the image is unscrambled in the caller's buffer, while the
  // seed is still taken from the resource itself.
  CopyMemory(buffer, resource, extractorImageSize);
  scramble(buffer, extractorImageSize, getLe32(resource + extractorImageSize));
  // In the package, the place behind the image where the resource keeps its seed holds the CRC of
  // the unscrambled image, so scramble has to run first.
  putLe32(buffer + extractorImageSize, crc32(buffer, extractorImageSize));
  if (!writeAll(package, buffer, extractorResourceSize)) return 0;

  uint32_t blockSize = buildPackageConfig(job, totalSize, GetTickCount(), buffer);
  if (!writeAll(package, buffer, blockSize)) return 0;

  for (;;) {
    DWORD got = 0;
    if (!ReadFile(cabinet, buffer, extractorImageSize, &got, nullptr)) return 0;
    if (got == 0) break;
    if (!writeAll(package, buffer, got)) return 0;
  }
  // A low half of 0xFFFFFFFF can be a real size, which only GetLastError tells apart from an
  // error. A package of 4 GB or more counts as a failure, as the result has 32 bits.
  DWORD high = 0;
  DWORD size = GetFileSize(package, &high);
  if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 0;
  return high == 0 ? size : 0;
}

}  // namespace

uint32_t writePackage(const PackageJob& job, const char* cabinetPath, const char* packagePath,
                      uint32_t totalSize, uint8_t* buffer) {
  // The cabinet is opened first: if it is missing, CREATE_ALWAYS has not yet emptied an existing
  // package.
  HANDLE cabinet = CreateFileA(cabinetPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (cabinet == INVALID_HANDLE_VALUE) return 0;
  HANDLE package = CreateFileA(packagePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (package == INVALID_HANDLE_VALUE) {
    CloseHandle(cabinet);
    return 0;
  }

  uint32_t result = writeContents(cabinet, package, job, totalSize, buffer);

  // Keep the reason of a failure for the caller's report across the clean-up.
  DWORD error = GetLastError();
  // Both files are open without sharing, so each handle must be closed before its file can be
  // deleted. The cabinet goes on success and failure alike.
  CloseHandle(cabinet);
  DeleteFileA(cabinetPath);
  CloseHandle(package);
  if (result == 0) DeleteFileA(packagePath);
  SetLastError(error);
  return result;
}
