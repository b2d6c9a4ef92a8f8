// The arguments of the package verbs (info, verify, extract): the
// packages, the password options, and what each verb takes besides.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/package_input.h"
#include "cli/text_convert.h"

enum PackageVerbTakes : unsigned {
  takesOnePackage = 0,
  takesManyPackages = 1,  // verify PKG...
  takesFolder = 2,        // extract's -d DIR (required)
  takesCodePage = 4,      // --codepage N
  takesJson = 8,          // info --json
};

struct PackageArguments {
  std::vector<std::string> packages;
  PasswordOption password;
  std::string folder;
  unsigned codePage = defaultCodePage;
  bool json = false;
};

// Parses argv (argv[0] is the verb). --help/-h and --version/-V answer and
// end; "--" ends the options; both password options together are refused.
// Returns -1 to go on; otherwise the exit code to end with (after printing
// what was wrong and the usage).
int parsePackageVerbArguments(int argc, char** argv, const char* verb, void (*usage)(FILE*), unsigned takes,
                              PackageArguments* arguments);
