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

int verifyOne(const char* path, const PasswordOption& password) {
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
      if (obtainPassword(option, &password)) option.given = &password;
    }
    int code = verifyOne(path.c_str(), option);
    if (code > worst) worst = code;
  }
  std::fill(password.begin(), password.end(), '\0');
  return worst;
}
