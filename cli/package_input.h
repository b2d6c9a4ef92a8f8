// What the package verbs (info, verify, extract) share: the package file
// as a ByteSource, the password options, and opening the cabinet inside
// the package (decrypted when the package is encrypted).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "unpack/cabinet_extract.h"
#include "unpack/cabinet_reader.h"
#include "unpack/package_cipher.h"
#include "unpack/package_reader.h"

// Exit codes of the package verbs.
enum PackageVerbExit : int {
  verbOk = 0,
  verbFailed = 1,    // damaged package, unreadable file, write failure
  verbUsage = 2,
  verbPassword = 3,  // wrong or missing password
};

struct PackageInput {
  std::FILE* file = nullptr;
  ByteSource source{};
  PackageInfo info{};
  PackageStatus status = packageReadFailed;
  bool bareCabinet = false;  // the file is a plain cabinet, not a package
  PackageCipher cipher{};
  Cabinet cabinet{};
  bool cabinetOpen = false;
  // For a plain cabinet that names a next one: the rest of its set, opened
  // from the same folder.
  std::vector<Cabinet> followers;
  std::vector<std::FILE*> followerFiles;
  ~PackageInput();
};

// The password options: --password-stdin (first line of standard input)
// and --password-env NAME. Never a password on the command line itself.
struct PasswordOption {
  bool fromStdin = false;
  const char* environment = nullptr;
  // The password once read, when several packages take it (verify reads
  // standard input only once).
  const std::string* given = nullptr;
};

// Matches a password option at argv[*i]; false when it is not one. On a
// malformed one, prints why (as "tolvex-cli VERB: ...") and sets *bad.
bool takePasswordOption(int argc, char** argv, int* i, const char* verb, PasswordOption* option, bool* bad);

// The password the option names; false (after saying why, unless no
// option was given) when it gives none.
bool obtainPassword(const PasswordOption& option, const char* verb, std::string* password);

// Reads the file and its package layout; prints and returns false when the
// file cannot be opened. A plain cabinet (starting with "MSCF") is taken
// as it is, so that the verbs also check and unpack bare cabinets.
bool openPackageInput(const char* path, const char* verb, PackageInput* input);

// Opens the cabinet, taking the password as the option says when the
// package is encrypted. Prints the problem and returns the verb's exit code.
int openPackageCabinetFor(PackageInput* input, const PasswordOption& password, const char* verb);

// Opens the cabinets that follow a plain cabinet of a set (by the names in
// their headers, in the first one's folder). Prints the problem and returns
// the verb's exit code.
int openFollowers(PackageInput* input, const char* path, const char* verb);

// Decodes the cabinet (with its followers) into the sink.
CabinetStatus extractInput(PackageInput* input, const CabinetSink& sink);

// Bytes free to this user on the volume of `folder`, or of its nearest
// existing parent when it does not exist yet; false when none can be asked.
bool freeSpaceFor(const char* folder, uint64_t* bytes);

void* cliAlloc(uint32_t size);
void cliFree(void* block);
