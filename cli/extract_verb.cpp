// tolvex-cli extract PKG -d DIR: writes the package's files below DIR with
// their dates and read-only state. It never runs the package's command.
// Names that would leave DIR are refused before anything is written; files
// are written under part names and put in place together at the end
// (extract_commit.h), so a failure, or an interruption by a signal, leaves
// DIR as it was.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/extract_commit.h"
#include "cli/extract_files.h"
#include "cli/package_arguments.h"
#include "cli/printable_text.h"
#include "cli/text_convert.h"
#include "cli/verbs.h"
#include "unpack/cabinet_extract.h"
#include "unpack/commit_journal.h"
#include "unpack/safe_name.h"
#include "unpack/unpacked_size.h"

namespace {

void usage(FILE* out) {
  std::fprintf(out,
               "usage: tolvex-cli extract PKG -d DIR [--password-stdin | --password-env NAME]\n"
               "                          [--codepage N]\n"
               "       tolvex-cli extract --recover DIR\n"
               "Writes the package's files below DIR (created when missing). The package's\n"
               "command is never run.\n"
               "PKG may also be a plain cabinet file.\n"
               "Names marked as UTF-8 in the cabinet are read as UTF-8, others in the ANSI code\n"
               "page N (default: Windows-1252, or the system's ANSI code page on Windows).\n"
               "An extraction into DIR that was killed is first finished (or, when it had not\n"
               "begun to put its files in place, undone); --recover does only that.\n");
}

volatile std::sig_atomic_t interrupted = 0;

void onSignal(int) { interrupted = 1; }

// Ends an extraction cut short by Ctrl-C or a termination signal the same
// way as any other failure: the part files are removed.
class SignalGuard {
 public:
  SignalGuard() {
    interrupted = 0;
    int i = 0;
    for (int number : signals_) previous_[i++] = std::signal(number, onSignal);
  }
  ~SignalGuard() {
    int i = 0;
    for (int number : signals_) std::signal(number, previous_[i++]);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
#ifdef SIGHUP
  const int signals_[3] = {SIGINT, SIGTERM, SIGHUP};
  void (*previous_[3])(int);
#else
  const int signals_[2] = {SIGINT, SIGTERM};
  void (*previous_[2])(int);
#endif
};

// Why extract refuses a stored name, for its message (the name escaped
// where it holds control characters).
std::string refusal(const CabinetFile& file, const char* why) {
  return "refused: the name " + quotedText(file.name) + " " + why;
}

// A stored name as a path relative to the target ('/' between folders),
// or false when it cannot be decoded, would leave the target or names a
// device (*why says which): the checks apply to the decoded name.
bool relativeName(const CabinetFile& file, unsigned codePage, std::string* relative, std::string* why) {
  *why = refusal(file, "would leave the target folder");
  if (!decodeStoredName(file.name, (file.attributes & cabFileNameIsUtf8) != 0, codePage, relative)) {
    *why = refusal(file, "cannot be read in its code page");
    return false;
  }
  std::u32string points;
  if (!utf8CodePoints(*relative, &points)) return false;
  NameProblem problem = nameProblem(points.c_str());
  if (problem == nameDevice) *why = refusal(file, "is a device name");
  if (problem != nameOk) return false;
  for (char& c : *relative) {
    if (c == '\\') c = '/';
  }
  // Names ending like the extraction's own files are kept for its use.
  return !isWorkName(relative->c_str());
}

struct Writer {
  TargetFolder target;
  Extraction extraction;
  unsigned codePage = defaultCodePage;
  std::string problem;
};

int beginFile(void* context, uint32_t, const CabinetFile& file) {
  Writer* w = static_cast<Writer*>(context);
  if (interrupted) return 1;
  std::string relative;
  if (!relativeName(file, w->codePage, &relative, &w->problem)) return 1;
  size_t cut = relative.rfind('/');
  PartFile part;
  part.folder = cut == std::string::npos ? std::string() : relative.substr(0, cut);
  part.name = cut == std::string::npos ? relative : relative.substr(cut + 1);
  for (size_t at = 0; at < part.folder.size() + 1 && !part.folder.empty();) {
    size_t end = part.folder.find('/', at);
    if (end == std::string::npos) end = part.folder.size();
    std::string folder = part.folder.substr(0, end);
    bool made = false;
    // The journal hears of a folder before it is made, so that a killed
    // extraction's folders go again with it.
    if (w->target.kind(folder) == entryMissing && !journalFolder(w->target, folder, &w->problem)) return 1;
    if (!w->target.makeFolder(folder, &made, &w->problem)) return 1;
    if (made) w->extraction.folders.push_back(folder);
    at = end + 1;
  }
  auto note = [w, &relative](const std::string& stem) { return journalPart(w->target, stem, relative, &w->problem); };
  if (!w->target.createPart(part.folder, note, &part.part, &w->problem)) return 1;
  w->extraction.parts.push_back(part);
  return 0;
}

int writeFile(void* context, const uint8_t* data, uint32_t length) {
  Writer* w = static_cast<Writer*>(context);
  if (interrupted) return 1;
  return w->target.write(data, length, &w->problem) ? 0 : 1;
}

int endFile(void* context, uint32_t, const CabinetFile& file) {
  Writer* w = static_cast<Writer*>(context);
  return w->target.finish(file.date, file.time, file.attributes, &w->problem) ? 0 : 1;
}

int progress(void*, uint32_t) { return interrupted ? 1 : 0; }

// tolvex-cli extract --recover DIR: finishes or undoes an extraction into
// DIR that was killed, and nothing else.
int recoverOnly(const char* folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(std::filesystem::u8path(folder), error)) {
    std::fprintf(stderr, "tolvex-cli extract: %s is not a folder\n", folder);
    return verbFailed;
  }
  TargetFolder target;
  std::string message;
  if (!target.open(folder, &message)) {
    std::fprintf(stderr, "tolvex-cli extract: %s\n", message.c_str());
    return verbFailed;
  }
  RecoveryResult result = recoverTarget(target, &message);
  if (result == recoveryNone) {
    std::printf("%s: no interrupted extraction to finish\n", folder);
    return verbOk;
  }
  std::fprintf(result == recoveryFailed ? stderr : stdout, "tolvex-cli extract: %s\n", message.c_str());
  return result == recoveryFailed ? verbFailed : verbOk;
}

}  // namespace

int runExtractVerb(int argc, char** argv) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    // --recover DIR or --recover=DIR, given alone.
    const bool joined = std::strncmp(argv[i], "--recover=", 10) == 0;
    if (!joined && std::strcmp(argv[i], "--recover") != 0) continue;
    const char* folder = joined ? argv[i] + 10 : argc == 3 ? argv[2] : nullptr;
    if (i != 1 || argc != (joined ? 2 : 3) || !folder || !*folder) {
      std::fprintf(stderr, "tolvex-cli extract: --recover takes the folder and nothing else\n");
      usage(stderr);
      return verbUsage;
    }
    return recoverOnly(folder);
  }
  PackageArguments arguments;
  int parsed = parsePackageVerbArguments(argc, argv, "extract", usage, takesFolder | takesCodePage, &arguments);
  if (parsed >= 0) return parsed;
  const char* path = arguments.packages[0].c_str();
  const char* folder = arguments.folder.c_str();
  const PasswordOption& password = arguments.password;
  const unsigned codePage = arguments.codePage;
  PackageInput input;
  if (!openPackageInput(path, "extract", &input)) return verbFailed;
  if (input.status != packageOk) {
    std::fprintf(stderr, "tolvex-cli extract: %s: %s\n", path, packageStatusText(input.status));
    return verbFailed;
  }
  int code = openPackageCabinetFor(&input, password, "extract");
  if (code == verbOk) code = openFollowers(&input, path, "extract");
  if (code != verbOk) return code;
  std::vector<const Cabinet*> cabinets = {&input.cabinet};
  for (const Cabinet& follower : input.followers) cabinets.push_back(&follower);
  std::vector<std::string> names;
  for (const Cabinet* cabinet : cabinets) {
    for (uint32_t i = 0; i < cabinet->header.fileCount; ++i) {
      std::string relative, why;
      if (!relativeName(cabinet->files[i], codePage, &relative, &why)) {
        std::fprintf(stderr, "tolvex-cli extract: %s\n", why.c_str());
        return verbFailed;
      }
      names.push_back(relative);
    }
  }
  // Files that cannot fit are refused before anything is created.
  uint64_t needed = 0, available = 0;
  for (const Cabinet* cabinet : cabinets) needed += unpackedSize(*cabinet);
  if (freeSpaceFor(folder, &available) && needed > available) {
    std::fprintf(stderr, "tolvex-cli extract: refused: the files need %llu bytes, but only %llu are free in %s\n",
                 static_cast<unsigned long long>(needed), static_cast<unsigned long long>(available), folder);
    return verbFailed;
  }
  Writer writer;
  writer.codePage = codePage;
  if (!writer.target.open(folder, &writer.problem)) {
    std::fprintf(stderr, "tolvex-cli extract: %s\n", writer.problem.c_str());
    writer.target.removeCreatedRoot();
    return verbFailed;
  }
  // Links below the target are refused before anything is written.
  for (const std::string& name : names) {
    if (!writer.target.checkNoLink(name, &writer.problem)) {
      std::fprintf(stderr, "tolvex-cli extract: %s\n", writer.problem.c_str());
      writer.target.removeCreatedRoot();
      return verbFailed;
    }
  }
  // An extraction into the target that was killed is finished or undone
  // first; then this one keeps its own journal there.
  std::string recovered;
  RecoveryResult recovery = recoverTarget(writer.target, &recovered);
  if (recovery != recoveryNone) std::fprintf(stderr, "tolvex-cli extract: %s\n", recovered.c_str());
  if (recovery == recoveryFailed || !startJournal(writer.target, &writer.problem)) {
    if (recovery != recoveryFailed) std::fprintf(stderr, "tolvex-cli extract: %s\n", writer.problem.c_str());
    writer.target.removeCreatedRoot();
    return verbFailed;
  }
  SignalGuard guard;
  CabinetSink sink{&writer, beginFile, writeFile, endFile, progress};
  CabinetStatus status = extractInput(&input, sink);
  writer.target.abandon();
  if (status == cabOk && interrupted) status = cabSinkFailed;
  if (status == cabOk && !commitExtraction(writer.target, writer.extraction, &writer.problem)) status = cabSinkFailed;
  if (status != cabOk) {
    const char* why = interrupted               ? "interrupted"
                      : status == cabSinkFailed ? writer.problem.c_str()
                                                : cabinetStatusText(status);
    std::fprintf(stderr, "tolvex-cli extract: %s\n", why);
    discardExtraction(writer.target, writer.extraction);
    writer.target.removeCreatedRoot();
    return verbFailed;
  }
  if (!writer.problem.empty()) std::fprintf(stderr, "tolvex-cli extract: warning:%s\n", writer.problem.c_str());
  std::printf("%s: files written to %s\n", path, folder);
  return verbOk;
}
