// tolvex-cli verify PKG: checks both CRCs, the decryption, every data
// block's checksum and the full decode of every file, writing nothing.
#include <cstdio>
#include <cstring>

#include "cli/package_input.h"
#include "cli/verbs.h"
#include "unpack/cabinet_extract.h"

namespace {

void usage(FILE* out) {
  std::fprintf(out,
               "usage: tolvex-cli verify PKG [--password-stdin | --password-env NAME]\n"
               "Checks the package's CRCs, its decryption, every data-block checksum and the full\n"
               "decode of every file. Exit code 0 when all is sound, 1 when anything is damaged,\n"
               "3 for a wrong or missing password.\n"
               "PKG may also be a plain cabinet file.\n");
}

// The format lets a writer leave a block's checksum at 0 ("none"): such a
// block is still sound, but nothing checked its data, and verify says so.
void printUncheckedBlocks(const PackageInput& input, const char* path) {
  uint32_t unchecked = input.cabinet.blocksWithoutChecksum;
  for (const Cabinet& follower : input.followers) unchecked += follower.blocksWithoutChecksum;
  if (unchecked == 1) std::printf("%s: 1 block carries no checksum\n", path);
  if (unchecked > 1) std::printf("%s: %u blocks carry no checksum\n", path, unchecked);
}

}  // namespace

int runVerifyVerb(int argc, char** argv) {
  const char* path = nullptr;
  PasswordOption password;
  int parsed = parsePackageArguments(argc, argv, "verify", usage, &path, &password, nullptr);
  if (parsed >= 0) return parsed;
  PackageInput input;
  if (!openPackageInput(path, &input)) return verbFailed;
  if (input.status != packageOk) {
    std::fprintf(stderr, "tolvex-cli verify: %s: %s\n", path, packageStatusText(input.status));
    return verbFailed;
  }
  int code = openPackageCabinetFor(&input, password, "verify");
  if (code == verbOk) code = openFollowers(&input, path, "verify");
  if (code != verbOk) return code;
  CabinetSink check{};
  CabinetStatus status = extractInput(&input, check);
  if (status != cabOk) {
    std::fprintf(stderr, "tolvex-cli verify: %s: %s\n", path, cabinetStatusText(status));
    return verbFailed;
  }
  uint64_t bytes = 0;
  for (uint32_t i = 0; i < input.cabinet.header.fileCount; ++i) bytes += input.cabinet.files[i].size;
  std::printf("%s: sound, %u file(s), %llu bytes\n", path, input.cabinet.header.fileCount,
              static_cast<unsigned long long>(bytes));
  printUncheckedBlocks(input, path);
  return verbOk;
}
