// tolvex-cli: builds, inspects and makes cabinets and packages from a
// terminal. main only dispatches to the verb named first. The verbs take
// their arguments as UTF-8; on Windows they come from the wide command
// line, so names outside the ANSI code page arrive intact.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/text_convert.h"

#include "cli/verbs.h"

namespace {

struct Verb {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* summary;
};

// One line per verb.
const Verb verbs[] = {
    {"cab", runCabVerb, "write a cabinet (or a set of cabinets) from files"},
    {"build", runBuildVerb, "build a package from a job (.tlh) or from files"},
    {"info", runInfoVerb, "show a package's settings, CRC state and files"},
    {"verify", runVerifyVerb, "check a package's CRCs, checksums and full decode"},
    {"extract", runExtractVerb, "write a package's files to a folder (never runs its command)"},
};

void usage(FILE* out) {
  std::fprintf(out, "usage: tolvex-cli VERB [OPTIONS] ...\n\nverbs:\n");
  for (const Verb& verb : verbs) std::fprintf(out, "  %-8s %s\n", verb.name, verb.summary);
  std::fprintf(out, "\n'tolvex-cli VERB --help' describes a verb.\n");
}

int run(int argc, char** argv) {
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0) {
    usage(stdout);
    return 0;
  }
  for (const Verb& verb : verbs) {
    if (std::strcmp(argv[1], verb.name) == 0) return verb.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "tolvex-cli: unknown verb '%s'\n", argv[1]);
  usage(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> texts = commandLineArguments(argc, argv);
  std::vector<char*> arguments;
  for (std::string& text : texts) arguments.push_back(&text[0]);
  arguments.push_back(nullptr);
  return run(static_cast<int>(texts.size()), arguments.data());
}
