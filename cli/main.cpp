// tolvex-cli: builds, inspects and makes cabinets and packages from a
// terminal. main only dispatches to the verb named first. The verbs take
// their arguments as UTF-8; on Windows they come from the wide command
// line, so names outside the ANSI code page arrive intact, "/?" is taken
// as --help, and a console shows what they print (console_output.h).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/arguments.h"
#ifdef _WIN32
#include "cli/console_output.h"
#endif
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
  std::fprintf(out,
               "\n'tolvex-cli help VERB' or 'tolvex-cli VERB --help' describes a verb;\n"
               "'tolvex-cli --version' shows the version.\n");
}

const Verb* findVerb(const char* name) {
  for (const Verb& verb : verbs) {
    if (std::strcmp(name, verb.name) == 0) return &verb;
  }
  return nullptr;
}

int unknownVerb(const char* name) {
  std::fprintf(stderr, "tolvex-cli: unknown verb '%s'\n", name);
  usage(stderr);
  return 2;
}

int run(int argc, char** argv) {
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  if (isVersionOption(argv[1])) return printVersion();
  if (isHelpOption(argv[1]) || (std::strcmp(argv[1], "help") == 0 && argc == 2)) {
    usage(stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "help") == 0) {
    // "help VERB" is "VERB --help".
    const Verb* verb = findVerb(argv[2]);
    if (!verb) return unknownVerb(argv[2]);
    char help[] = "--help";
    char* arguments[] = {argv[2], help, nullptr};
    return verb->run(2, arguments);
  }
  const Verb* verb = findVerb(argv[1]);
  if (!verb) return unknownVerb(argv[1]);
  return verb->run(argc - 1, argv + 1);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> texts = commandLineArguments(argc, argv);
#ifdef _WIN32
  startConsoleOutput();
  // "/?" asks Windows programs for their help.
  for (size_t i = 1; i < texts.size(); ++i) {
    if (texts[i] == "/?") texts[i] = "--help";
  }
#endif
  std::vector<char*> arguments;
  for (std::string& text : texts) arguments.push_back(&text[0]);
  arguments.push_back(nullptr);
  return run(static_cast<int>(texts.size()), arguments.data());
}
