// Parsing the package verbs' arguments.
#include "cli/package_arguments.h"

#include <cstring>

#include "cli/arguments.h"
#include "cli/folder_listing.h"

namespace {

int usageError(const char* verb, void (*usage)(FILE*), const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "tolvex-cli %s: %s\n", verb, problem.c_str());
  usage(stderr);
  return verbUsage;
}

}  // namespace

int parsePackageVerbArguments(int argc, char** argv, const char* verb, void (*usage)(FILE*), unsigned takes,
                              PackageArguments* arguments) {
  bool onlyFiles = false;
  for (int i = 1; i < argc;) {
    const char* arg = argv[i];
    const char* value = nullptr;
    if (onlyFiles || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
      for (const std::string& path : expandFileArgument(arg)) arguments->packages.push_back(path);
      ++i;
      continue;
    }
    if (std::strcmp(arg, "--") == 0) {
      onlyFiles = true;
      ++i;
      continue;
    }
    if (isHelpOption(arg)) {
      usage(stdout);
      return verbOk;
    }
    if (isVersionOption(arg)) return printVersion();
    bool bad = false;
    if (takePasswordOption(argc, argv, &i, verb, &arguments->password, &bad)) {
      if (bad) return usageError(verb, usage, "");
      continue;
    }
    if ((takes & takesFolder) && takeOption(argc, argv, &i, "-d", &value)) {
      if (!value || !*value) return usageError(verb, usage, "-d needs a folder");
      arguments->folder = value;
      continue;
    }
    if ((takes & takesCodePage) && takeOption(argc, argv, &i, "--codepage", &value)) {
      if (!parseCodePage(value, verb, &arguments->codePage)) return usageError(verb, usage, "");
      continue;
    }
    if ((takes & takesJson) && std::strcmp(arg, "--json") == 0) {
      arguments->json = true;
      ++i;
      continue;
    }
    return usageError(verb, usage, std::string("unknown option '") + arg + "'");
  }
  if (arguments->password.fromStdin && arguments->password.environment)
    return usageError(verb, usage, "give the password one way only: --password-stdin or --password-env NAME");
  if (arguments->packages.empty()) return usageError(verb, usage, "no package given");
  if (!(takes & takesManyPackages) && arguments->packages.size() > 1)
    return usageError(verb, usage, "unexpected argument '" + arguments->packages[1] + "'");
  if ((takes & takesFolder) && arguments->folder.empty()) return usageError(verb, usage, "no folder given (-d DIR)");
  return -1;
}
