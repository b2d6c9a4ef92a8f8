#include "cli/package_input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <iostream>
#include <system_error>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "cli/arguments.h"
#include "cli/password_input.h"
#include "cli/printable_text.h"
#include "cli/regular_file.h"
#include "unpack/package_key.h"
#include "unpack/safe_name.h"

namespace {

uint32_t readFileAt(void* context, uint32_t offset, void* buffer, uint32_t length) {
  std::FILE* file = static_cast<std::FILE*>(context);
#ifdef _WIN32
  if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return 0;
  return static_cast<uint32_t>(std::fread(buffer, 1, length, file));
#else
  // One system call a read, straight into the reader's buffer: no seek and
  // no copy through the stream's own buffer.
  const ssize_t n = pread(fileno(file), buffer, length, offset);
  return n < 0 ? 0 : static_cast<uint32_t>(n);
#endif
}

}  // namespace

// The password's bytes: as typed (the package's strings are in its ANSI
// code page, and so are the bytes the builder hashed).
bool obtainPassword(const PasswordOption& option, const char* verb, std::string* password) {
  if (option.given) {
    *password = *option.given;
    return true;
  }
  if (option.environment) {
    const char* value = std::getenv(option.environment);
    if (!value) {
      std::fprintf(stderr, "tolvex-cli %s: the environment variable %s is not set\n", verb, option.environment);
      return false;
    }
    *password = value;
    return true;
  }
  if (option.fromStdin) {
    // Unseen when typed on a terminal, as for the build verb.
    if (!readPasswordLine(password)) {
      std::fprintf(stderr, "tolvex-cli %s: no password on standard input\n", verb);
      return false;
    }
    return true;
  }
  return false;
}

namespace {

// A cabinet's name for the next one of its set is taken as a file in the
// same folder only: one plain name, no path.
bool isBareName(const char* name) {
  // Both separators are refused on every platform, so "sub\b.cab" is turned down on Linux too.
  for (const char* p = name; *p; ++p) {
    if (*p == '/' || *p == '\\') return false;
  }
  return isSafeName(name);
}

}  // namespace

bool freeSpaceFor(const char* folder, uint64_t* bytes) {
  namespace fs = std::filesystem;
  std::error_code error;
  // Made absolute so that a relative folder has parents to climb to.
  fs::path path = fs::absolute(fs::u8path(folder), error);
  if (error) return false;
  // Climbs until a folder answers: for /data/out/new with only /data present, the third try
  // succeeds. At the root there is no relative part left, which ends the loop.
  for (;;) {
    fs::space_info space = fs::space(path, error);
    if (!error) {
      *bytes = space.available;
      return true;
    }
    if (!path.has_relative_path()) return false;
    path = path.parent_path();
  }
}

// Asks for at least one byte, because calloc may return null for size 0, which would look like a
// lack of memory.
void* cliAlloc(uint32_t size) { return std::calloc(1, size ? size : 1); }
void cliFree(void* block) { std::free(block); }

// Cabinets are closed before the files that their sources read from.
PackageInput::~PackageInput() {
  if (cabinetOpen) closeCabinet(&cabinet);
  for (Cabinet& follower : followers) closeCabinet(&follower);
  for (std::FILE* f : followerFiles) std::fclose(f);
  if (file) std::fclose(file);
}

bool takePasswordOption(int argc, char** argv, int* i, const char* verb, PasswordOption* option, bool* bad) {
  if (std::strcmp(argv[*i], "--password-stdin") == 0) {
    option->fromStdin = true;
    ++*i;
    return true;
  }
  const char* value = nullptr;
  if (takeOption(argc, argv, i, "--password-env", &value)) {
    if (!value || !*value) {
      std::fprintf(stderr, "tolvex-cli %s: --password-env needs the name of an environment variable\n", verb);
      *bad = true;
    }
    option->environment = value;
    return true;
  }
  if (std::strncmp(argv[*i], "--password", 10) == 0) {
    std::fprintf(stderr,
                 "tolvex-cli %s: a password is never taken from the command line; use --password-stdin or "
                 "--password-env NAME\n",
                 verb);
    *bad = true;
    ++*i;
    return true;
  }
  return false;
}

bool openPackageInput(const char* path, const char* verb, PackageInput* input) {
  // Opened without waiting: a FIFO or a device is refused at once.
  std::string problem;
  RegularOpen opened = cliOpenRegular(path, &input->file, &problem);
  if (opened == regularNotRegular) {
    std::fprintf(stderr, "tolvex-cli %s: refused: %s is not a regular file\n", verb, path);
    return false;
  }
  if (opened != regularOpened) {
    std::fprintf(stderr, "tolvex-cli %s: cannot open %s: %s\n", verb, path, problem.c_str());
    return false;
  }
  std::fseek(input->file, 0, SEEK_END);
  long size = std::ftell(input->file);
  input->source = ByteSource{input->file, readFileAt, size < 0 ? 0u : static_cast<uint32_t>(size)};
  uint8_t signature[4];
  if (readExactly(input->source, 0, signature, 4) && std::memcmp(signature, "MSCF", 4) == 0) {
    input->bareCabinet = true;
    input->status = packageOk;
    input->info = PackageInfo{};
    input->info.cabinetAvailable = input->source.size;
    return true;
  }
  input->status = readPackage(input->source, &input->info);
  return true;
}

int openPackageCabinetFor(PackageInput* input, const PasswordOption& password, const char* verb) {
  const StreamCipher* cipher = nullptr;
  if (input->info.encrypted) {
    std::string secret;
    if (!obtainPassword(password, verb, &secret)) {
      if (!password.fromStdin && !password.environment)
        std::fprintf(stderr, "tolvex-cli %s: the package is encrypted; give --password-stdin or --password-env NAME\n",
                     verb);
      return verbPassword;
    }
    packageCipherSetup(&input->cipher, secret.data(), usablePasswordLength(secret.size()));
    std::fill(secret.begin(), secret.end(), '\0');
    cipher = &input->cipher.stream;
  }
  CabinetStatus status =
      openCabinet(&input->cabinet, input->source, input->info.cabinetOffset, cipher, cliAlloc, cliFree);
  input->cabinetOpen = true;
  if (status == cabOk) return verbOk;
  if (status == cabNotCabinet && input->info.encrypted) {
    std::fprintf(stderr, "tolvex-cli %s: wrong password (the decrypted cabinet header does not check out)\n", verb);
    return verbPassword;
  }
  std::fprintf(stderr, "tolvex-cli %s: %s\n", verb, cabinetStatusText(status));
  return verbFailed;
}

int openFollowers(PackageInput* input, const char* path, const char* verb) {
  if (!input->bareCabinet) return verbOk;
  std::string folder = path;
  size_t cut = folder.find_last_of("/\\");
  folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
  const Cabinet* previous = &input->cabinet;
  input->followers.reserve(16);
  while (previous->header.flags & cabFlagNext) {
    if (input->followers.size() >= 0xFFFE) {
      std::fprintf(stderr, "tolvex-cli %s: the cabinet set does not end\n", verb);
      return verbFailed;
    }
    if (!isBareName(previous->header.nextCabinet)) {
      std::fprintf(stderr,
                   "tolvex-cli %s: refused: the next cabinet of the set is named %s, not a file of the "
                   "cabinet's folder\n",
                   verb, quotedText(previous->header.nextCabinet).c_str());
      return verbFailed;
    }
    std::string next = printableText(folder + previous->header.nextCabinet);
    std::FILE* file = nullptr;
    std::string problem;
    RegularOpen opened = cliOpenRegularIn(folder, previous->header.nextCabinet, &file, &problem);
    if (opened == regularCannotOpen) {
      std::fprintf(stderr, "tolvex-cli %s: the next cabinet of the set, %s, cannot be opened: %s\n", verb,
                   next.c_str(), problem.c_str());
      return verbFailed;
    }
    if (opened == regularNotRegular) {
      std::fprintf(stderr, "tolvex-cli %s: refused: the next cabinet of the set, %s, is not a regular file\n", verb,
                   next.c_str());
      return verbFailed;
    }
    if (opened == regularOutside) {
      std::fprintf(stderr,
                   "tolvex-cli %s: refused: the next cabinet of the set, %s, is a link to a file outside the "
                   "cabinet's folder\n",
                   verb, next.c_str());
      return verbFailed;
    }
    input->followerFiles.push_back(file);
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    ByteSource source{file, readFileAt, size < 0 ? 0u : static_cast<uint32_t>(size)};
    uint16_t setId = previous->header.setId, index = previous->header.cabinetIndex;
    input->followers.emplace_back();
    Cabinet& cabinet = input->followers.back();
    CabinetStatus status = openCabinet(&cabinet, source, 0, nullptr, cliAlloc, cliFree);
    if (status != cabOk) {
      std::fprintf(stderr, "tolvex-cli %s: %s: %s\n", verb, next.c_str(), cabinetStatusText(status));
      return verbFailed;
    }
    if (cabinet.header.setId != setId || cabinet.header.cabinetIndex != index + 1) {
      std::fprintf(stderr, "tolvex-cli %s: %s is not the next cabinet of the set\n", verb, next.c_str());
      return verbFailed;
    }
    previous = &cabinet;
  }
  return verbOk;
}

CabinetStatus extractInput(PackageInput* input, const CabinetSink& sink) {
  if (input->followers.empty()) return extractCabinet(&input->cabinet, sink);
  std::vector<Cabinet> all;
  // The set decoder takes one contiguous array, so the structs are copied into it. Only the
  // originals in `input` are closed.
  all.push_back(input->cabinet);
  all.insert(all.end(), input->followers.begin(), input->followers.end());
  CabinetStatus status = extractCabinetSet(all.data(), static_cast<uint32_t>(all.size()), sink);
  // The decoder worked on copies, so the sink's code is brought back to the cabinet that callers
  // hold.
  input->cabinet.sinkCode = all[0].sinkCode;
  return status;
}
