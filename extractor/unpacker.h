// The extractor's unpacking: opens the package's cabinet (decrypting it
// with the password when the package is encrypted), checks every name
// before anything is written, writes the files below the target folder
// with their dates, times and attributes, and on any failure removes all
// it wrote.
#pragma once

#include <windows.h>

#include "extractor/written_items.h"
#include "extractor/wide_text.h"
#include "unpack/cabinet_reader.h"
#include "unpack/package_cipher.h"
#include "unpack/package_reader.h"

struct Unpacker {
  ByteSource source;
  PackageInfo info;
  wchar_t target[pathCapacity];
  wchar_t longTarget[pathCapacity];  // the target in its "\\?\" form, for the file calls
  PackageCipher cipher;
  Cabinet cabinet;
  bool cabinetOpen;
  WrittenItems items;
  // Called after each data block; false asks to stop (cancel).
  bool (*progress)(void* context, uint32_t done, uint32_t total);
  void* progressContext;
  uint32_t total;  // uncompressed bytes of all files
  HANDLE file;     // the file being written
  wchar_t path[pathCapacity];      // its own name
  wchar_t partPath[pathCapacity];  // the part file it is written to
  // What failed: the system's error code and the file or folder concerned.
  DWORD error;
  wchar_t detail[pathCapacity];
};

// Opens the cabinet; `password` only matters when the package is
// encrypted. Returns exitOk, exitPassword (the decrypted header does not
// check out), exitDamaged or exitOutOfMemory.
int openPackageCabinet(Unpacker* unpacker, const char* password, int passwordLength);

// Writes every file below unpacker->target (creating it as needed).
// Returns exitOk or the failure's exit code, having removed what it wrote.
int unpackFiles(Unpacker* unpacker);

void closePackageCabinet(Unpacker* unpacker);

// How many of the open cabinet's files already exist as files below
// unpacker->target (names that cannot be placed there count for none).
int existingFileCount(Unpacker* unpacker);
