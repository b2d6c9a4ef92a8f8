// tolvex-cli verify PKG...: checks both CRCs, the decryption, every data
// block's checksum and the full decode of every file, writing nothing.
// Several packages are checked one after the other; the exit code is the
// worst of theirs.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/package_arguments.h"
#include "cli/verbs.h"
#include "unpack/cabinet_extract.h"

namespace {

void usage(FILE* out) {
  std::fprintf(out,
               "usage: tolvex-cli verify PKG... [--password-stdin | --password-env NAME]\n"
               "Checks each package's CRCs, its decryption, every data-block checksum and the\n"
               "full decode of every file. Exit code 0 when all is sound, 1 when anything is\n"
               "damaged, 3 for a wrong or missing password: with several packages, the worst.\n"
               "One password serves all encrypted packages given. PKG may also be a plain\n"
               "cabinet file.\n");
}

// What the decode delivered: every file of the package, or of the whole
// cabinet set, once.
struct Checked {
  uint32_t files = 0;
  uint64_t bytes = 0;
};

int countFile(void* context, uint32_t, const CabinetFile& file) {
  auto* checked = static_cast<Checked*>(context);
  ++checked->files;
  checked->bytes += file.size;
  return 0;
}

// The format lets a writer leave a block's checksum at 0 ("none"): such a
// block is still sound, but nothing checked its data, and verify says so.
void printUncheckedBlocks(const PackageInput& input, const char* path) {
  uint32_t unchecked = input.cabinet.blocksWithoutChecksum;
  for (const Cabinet& follower : input.followers) unchecked += follower.blocksWithoutChecksum;
  if (unchecked == 1) std::printf("%s: 1 block carries no checksum\n", path);
  if (unchecked > 1) std::printf("%s: %u blocks carry no checksum\n", path, unchecked);
}

int verifyOne(const char* path, const PasswordOption& password) {
  PackageInput input;
  if (!openPackageInput(path, "verify", &input)) return verbFailed;
  if (input.status != packageOk) {
    std::fprintf(stderr, "tolvex-cli verify: %s: %s\n", path, packageStatusText(input.status));
    return verbFailed;
  }
  int code = openPackageCabinetFor(&input, password, "verify");
  if (code == verbOk) code = openFollowers(&input, path, "verify");
  if (code != verbOk) return code;
  Checked checked;
  CabinetSink check{&checked, nullptr, nullptr, countFile, nullptr};
  CabinetStatus status = extractInput(&input, check);
  if (status != cabOk) {
    std::fprintf(stderr, "tolvex-cli verify: %s: %s\n", path, cabinetStatusText(status));
    return verbFailed;
  }
  std::printf("%s: sound, %u file(s), %llu bytes", path, checked.files, static_cast<unsigned long long>(checked.bytes));
  if (!input.followers.empty()) std::printf(" in %zu cabinets", input.followers.size() + 1);
  std::printf("\n");
  printUncheckedBlocks(input, path);
  return verbOk;
}

}  // namespace

int runVerifyVerb(int argc, char** argv) {
  PackageArguments arguments;
  int parsed = parsePackageVerbArguments(argc, argv, "verify", usage, takesManyPackages, &arguments);
  if (parsed >= 0) return parsed;
  // Standard input is read once, and only when it is needed.
  PasswordOption& option = arguments.password;
  std::string password;
  bool passwordRead = false;
  int worst = verbOk;
  for (const std::string& path : arguments.packages) {
    if (option.fromStdin && !passwordRead && arguments.packages.size() > 1) {
      passwordRead = true;
      if (obtainPassword(option, "verify", &password)) option.given = &password;
    }
    int code = verifyOne(path.c_str(), option);
    if (code > worst) worst = code;
  }
  std::fill(password.begin(), password.end(), '\0');
  return worst;
}
