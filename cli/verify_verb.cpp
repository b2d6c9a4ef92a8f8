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
  return verbOk;
}
