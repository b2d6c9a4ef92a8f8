// tolvex-cli cab: writes the named files into a cabinet, or into a set of
// cabinets when --max-size limits their size.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "cabinet/cabinet_writer.h"
#include "cli/arguments.h"
#include "cli/cab_output.h"
#include "cli/compression_options.h"
#include "cli/file_callbacks.h"
#include "cli/output_path.h"
#include "cli/signal_cleanup.h"
#include "cli/source_watch.h"
#include "cli/text_convert.h"
#include "cli/folder_deal.h"
#include "cli/folder_listing.h"
#include "cli/printable_text.h"
#include "cli/progress_line.h"
#include "cli/source_names.h"
#include "cli/source_tree.h"
#include "cli/stored_names.h"
#include "cli/verbs.h"

namespace {

// Turns a command line into one cabinet or a set of them. runCabVerb parses the arguments into
// CabOptions, sets up the output names, then gathers, checks and orders the sources, and only
// after that lets writeCabinets drive the cabinet writer. The writer comes back through callbacks
// that get one CabRun as their context, so output state, source names, the watch and the progress
// line are shared between the callbacks and the error report. A run succeeds only when
// commitCabOutput does too; otherwise discardCabOutput is called. The exit code is 1 for a failed
// run and 2 for a usage error.
const char helpText[] =
    "usage: tolvex-cli cab -o OUT.cab [options] FILE|FOLDER|@LIST...\n"
    "\n"
    "Writes the files into the cabinet OUT.cab, named as a recursive copy of\n"
    "the arguments names them in a folder: a FILE under its own name, a FOLDER\n"
    "with all below it under its own name (app\\bin\\tool.dll), its contents at\n"
    "the root with FOLDER/. or FOLDER/*; @LIST reads one path a line (@-\n"
    "standard input), each stored as written there. Links to folders inside a\n"
    "folder are not followed. Every name is checked as the extractor checks it\n"
    "before anything is written.\n"
    "\n"
    "options:\n"
    "  -o, --output OUT.cab     the cabinet to write\n"
    "  -f, --force              replace OUT.cab (and further cabinets of a set)\n"
    "                           when they exist as regular files\n"
    "  --method METHOD          stored (default), mszip, or lzx:W with a window\n"
    "                           of 2^W bytes, W from 15 to 21\n"
    "  --max-size BYTES         largest size of one cabinet; the files continue in\n"
    "                           further cabinets of a set, named OUT2.cab,\n"
    "                           OUT3.cab, ... beside OUT.cab\n"
    "  --folder-threshold BYTES start a new folder once the current one holds more\n"
    "                           than BYTES of compressed data\n"
    "  --reserve H,F,D          bytes reserved in each cabinet header (at most\n"
    "                           60000), each folder record and each data block\n"
    "                           (at most 255 each)\n"
    "  --set-id N               set identifier written into every cabinet (0-65535)\n"
    "  --jobs N                 deal the files, in their order, into N folders\n"
    "                           of about equal size and compress them on N threads\n"
    "                           at once (1 to 64; default 1, one folder). The same\n"
    "                           files and N give the same cabinet every time\n"
    "  --threads N              match-finder threads of the LZX compressor, 0 to 8\n"
    "                           (0: it works on one thread; default: one per\n"
    "                           further CPU, at most 6, the CPUs shared out\n"
    "                           between the --jobs); the cabinet is the same\n"
    "  --order given|name|type  order of all the files in the cabinet: as given\n"
    "                           (default), by stored path, or by type (extension,\n"
    "                           then path), which keeps like files together and\n"
    "                           often compresses better\n"
    "  --exclude PATTERN        leave out files and folders whose stored path, or\n"
    "                           any part of it, matches the shell pattern\n"
    "                           (repeatable)\n"
    "  -C DIR                   the folder the paths of @LIST are relative to\n"
    "  --codepage N             code page in which names that are not UTF-8 are\n"
    "                           read (default 1252); they are stored as they are\n"
    "  --progress, --no-progress show a progress line on standard error, or not\n"
    "                           (default: when it is a terminal)\n"
    "  -h, --help               show this text\n"
    "  -V, --version            show the version\n"
    "  --                       what follows are files, even when it starts with -\n"
    "\n"
    "limits of the cabinet format:\n"
    "  at most 65535 files, 4294967295 bytes together; a file of at most\n"
    "  2147418112 bytes (0x7FFF0000, the 65534 blocks of 32 KB one folder\n"
    "  holds: a folder that would grow larger ends before the next file and\n"
    "  the files go on in a new folder); one cabinet of at most 2147483647\n"
    "  bytes, further ones of a set named as for --max-size.\n"
    "\n"
    "On any error or signal nothing is left behind and an existing OUT.cab stays\n"
    "as it was. OUT.cab is only ever written as a regular file: a folder, a\n"
    "link, a device or a FIFO of that name is refused and left as it is.\n";

// Default of both size limits, and the largest value --max-size accepts: 2147483647, the largest
// signed 32-bit number.
constexpr uint32_t noLimit = 0x7FFFFFFF;

// What the command line asks for. parseArguments fills everything but files, which checkSources
// gathers, filters and sorts; writeCabinets only reads it.
struct CabOptions {
  std::string output;
  bool force = false;
  CompressionType type = compressNone;
  // The method as the user typed it, kept for error messages; the compressor is chosen by type
  // alone.
  std::string methodName = "stored";
  uint32_t maxSize = noLimit;
  bool setRequested = false;
  uint32_t folderThreshold = noLimit;
  uint32_t reserve[3] = {0, 0, 0};
  uint16_t setId = 0;
  unsigned jobs = 1;
  int threads = -1;  // the LZX compressor's finder threads (-1: its default)
  FileOrder order = orderGiven;
  ProgressChoice progress = progressAuto;
  unsigned codePage = defaultCodePage;
  TreeOptions tree;
  std::vector<std::string> arguments;
  std::vector<SourceFile> files;
};

// The state of one run. Callbacks cast their void context back to this type, so the object must
// outlive the writer that writeCabinets creates and destroys.
struct CabRun {
  explicit CabRun(ProgressChoice choice) : progress("cab", choice) {}
  CabOutput output;
  SourceNames sources;
  SourceWatch watch;
  // Filled by checkSources and read by openSourceCallback, which is given only the source path and
  // not the stored name.
  std::unordered_map<std::string, bool> nameIsUtf8;  // by source path
  // Parallel to CabOptions::files in its final order: sizes[i] belongs to files[i].
  std::vector<uint64_t> sizes;
  // 64 bits wide, so that the sum can pass 4294967295, the largest total checkSources accepts, and
  // be noticed instead of wrapping round. It also serves as the total of the progress line.
  uint64_t total = 0;
  ProgressLine progress;
};

// The format must hold exactly one %s, because a value is passed every time; messages without one
// end in a bare %s and pass null, which prints as nothing. The result is the exit code, so callers
// can return it directly.
int usageError(const char* format, const char* value) {
  std::fprintf(stderr, "tolvex-cli cab: ");
  std::fprintf(stderr, format, value ? value : "");
  std::fprintf(stderr, "\n(see 'tolvex-cli cab --help')\n");
  return 2;
}

// The names are matched with their case. On false nothing in options has changed, as type and
// methodName are set only after the text is known to be good.
bool parseMethod(const char* text, CabOptions& options) {
  if (std::strcmp(text, "stored") == 0 || std::strcmp(text, "none") == 0) {
    options.type = compressNone;
  } else if (std::strcmp(text, "mszip") == 0) {
    options.type = compressMszip;
  } else if (std::strncmp(text, "lzx:", 4) == 0) {
    uint64_t window = 0;
    // Skips the four characters of "lzx:", so "lzx:18" hands "18" to parseNumber and sets a window
    // of 2^18 bytes; "lzx:14" is out of range and refused.
    if (!parseNumber(text + 4, 15, 21, &window)) return false;
    options.type = lzxCompression(static_cast<unsigned>(window));
  } else {
    return false;
  }
  options.methodName = text;
  return true;
}

// Splits at the commas, then checks each part against its own limit: "6144,0,8" becomes 6144 for
// the header, 0 for folders and 8 for data blocks. A bad later part leaves the earlier ones
// stored, which does not matter since parseArguments then ends the run.
bool parseReserve(const char* text, CabOptions& options) {
  std::string parts[3];
  int n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == ',') {
      // Tested before n is used as an index again: a third comma would make it 3, past the end of
      // parts.
      if (++n > 2) return false;
    } else {
      parts[n] += *p;
    }
  }
  // Fewer than two commas, as in "100,8", means a part is missing; there are no defaults for
  // single parts.
  if (n != 2) return false;
  const uint64_t limits[3] = {60000, 255, 255};
  for (int i = 0; i < 3; ++i) {
    uint64_t value = 0;
    if (!parseNumber(parts[i].c_str(), 0, limits[i], &value)) return false;
    options.reserve[i] = static_cast<uint32_t>(value);
  }
  return true;
}

// Returns -1 when the run should go on, else the exit code.
int parseArguments(int argc, char** argv, CabOptions& options) {
  // Set by "--" and never cleared: from there on every argument is a file, even "--help".
  bool onlyFiles = false;
  const char* problem = nullptr;
  options.tree.verb = "cab";
  // The loop has no step of its own. Each branch that stays in the loop moves i on, either
  // directly or through the &i it hands to a helper, because an option may use up one argument or
  // two. A new branch must do the same or the loop never ends.
  for (int i = 1; i < argc;) {
    const char* arg = argv[i];
    const char* value = nullptr;
    // A lone "-" counts as a file argument here, not as an unknown option.
    if (onlyFiles || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
      options.arguments.push_back(arg);
      ++i;
    } else if (std::strcmp(arg, "--") == 0) {
      onlyFiles = true;
      ++i;
    } else if (isHelpOption(arg)) {
      std::fputs(helpText, stdout);
      return 0;
    } else if (isVersionOption(arg)) {
      return printVersion();
    } else if (takeProgressOption(arg, &options.progress)) {
      ++i;
    } else if (takeTreeOption(argc, argv, &i, &options.tree, &problem)) {
      // The helper can recognise an option and still object to it. Its text goes through "%s", so
      // that a percent sign in it is not read as a format.
      if (problem) return usageError("%s", problem);
    } else if (takeOption(argc, argv, &i, "--codepage", &value)) {
      if (!parseCodePage(value, "cab", &options.codePage)) return 2;
    } else if (takeOption(argc, argv, &i, "-o", &value) || takeOption(argc, argv, &i, "--output", &value)) {
      // An empty name is refused here, so an empty output after the loop can only mean that the
      // option was not given.
      if (!value || !*value) return usageError("%s needs the name of the cabinet to write", arg);
      options.output = value;
    } else if (std::strcmp(arg, "-f") == 0 || std::strcmp(arg, "--force") == 0) {
      options.force = true;
      ++i;
    } else if (takeOption(argc, argv, &i, "--method", &value)) {
      if (!value || !parseMethod(value, options))
        return usageError("unknown method '%s' (stored, mszip or lzx:15 to lzx:21)", value);
    } else if (takeOption(argc, argv, &i, "--max-size", &value)) {
      uint64_t n = 0;
      // The null test comes first because parseNumber needs a string; usageError then shows the
      // missing value as ''. The other numeric options follow the same pattern.
      if (!value || !parseNumber(value, 1, noLimit, &n))
        return usageError("--max-size needs a number of bytes from 1 to 2147483647, not '%s'", value);
      options.maxSize = static_cast<uint32_t>(n);
      options.setRequested = true;
    } else if (takeOption(argc, argv, &i, "--folder-threshold", &value)) {
      uint64_t n = 0;
      if (!value || !parseNumber(value, 0, 0xFFFFFFFFu, &n))
        return usageError("--folder-threshold needs a number of bytes, not '%s'", value);
      options.folderThreshold = static_cast<uint32_t>(n);
    } else if (takeOption(argc, argv, &i, "--reserve", &value)) {
      if (!value || !parseReserve(value, options))
        return usageError("--reserve needs H,F,D (header up to 60000, folder and data up to 255), not '%s'",
                          value);
    } else if (takeOption(argc, argv, &i, "--jobs", &value)) {
      if (!value || !parseJobs(value, &options.jobs))
        return usageError("--jobs needs a number from 1 to 64, not '%s'", value);
    } else if (takeOption(argc, argv, &i, "--set-id", &value)) {
      uint64_t n = 0;
      if (!value || !parseNumber(value, 0, 0xFFFF, &n))
        return usageError("--set-id needs a number from 0 to 65535, not '%s'", value);
      options.setId = static_cast<uint16_t>(n);
    } else if (takeOption(argc, argv, &i, "--threads", &value)) {
      if (!value || !parseThreadCount(value, &options.threads))
        return usageError("--threads needs a number from 0 to 8, not '%s'", value);
    } else if (takeOption(argc, argv, &i, "--order", &value)) {
      if (!value || !parseFileOrder(value, &options.order))
        return usageError("--order needs given, name or type, not '%s'", value);
    } else {
      return usageError("unknown option '%s'", arg);
    }
  }
  // Checked only after the loop, so options and files may come in any order and --help works
  // without either.
  if (options.output.empty()) return usageError("no output cabinet given (-o OUT.cab)%s", nullptr);
  if (options.arguments.empty()) return usageError("no files given%s", nullptr);
  return -1;
}

// Every source must be a readable regular file with a safe, distinct
// name before anything is written.
bool checkSources(CabOptions& options, CabRun& run) {
  if (!gatherSources(options.arguments, options.tree, &options.files)) return false;
  // The set's cabinets from an earlier run: OUT.cab, OUT2.cab, ... as far
  // as they go.
  std::vector<std::string> outputs;
  // OUT.cab goes on the list whether it exists or not; further names are added until the first one
  // missing. With OUT2.cab and OUT3.cab present and OUT4.cab absent the list holds three paths,
  // and an OUT5.cab beyond the gap is not considered.
  for (int number = 1;; ++number) {
    std::string path = run.output.folder + cabinetFileName(run.output, number);
    if (number > 1 && pathInfo(path, true).kind == entryMissing) break;
    outputs.push_back(path);
  }
  // Keeps a cabinet of the set from being packed as a source when a named folder contains it. This
  // can empty the list, so the test for no files has to follow.
  leaveOutOutputs(&options.files, outputs, "cab");
  if (options.files.empty()) {
    std::fprintf(stderr, "tolvex-cli cab: no files to write (the folders named are empty or excluded)\n");
    return false;
  }
  if (!checkStoredNames(options.files, options.codePage, "cab")) return false;
  // Must come before the loop below, which fills run.sizes in list order; sorting later would
  // attach folder ends to the wrong files.
  orderFiles(options.files, options.order);
  for (const SourceFile& file : options.files) {
    int detail = 0;
    if (!cliCanRead(file.path.c_str(), &detail)) {
      std::fprintf(stderr, "tolvex-cli cab: cannot read %s: %s\n", shownPath(file.path).c_str(),
                   cliErrorText(detail).c_str());
      return false;
    }
    // A file cannot be split between folders, so it has to fit one: 65534 * 32768 = 2147418112
    // bytes. A file of exactly that size passes.
    if (file.size > maxFolderBytes) {
      std::fprintf(stderr,
                   "tolvex-cli cab: %s holds %llu bytes, more than the %lu bytes (65534 blocks of 32 KB) "
                   "one cabinet folder can hold\n",
                   shownPath(file.path).c_str(), static_cast<unsigned long long>(file.size),
                   static_cast<unsigned long>(maxFolderBytes));
      return false;
    }
    // The lookup adds false for a path seen for the first time. The flag is only ever raised, so a
    // path listed twice keeps it when either stored name needs it. Plain ASCII names read the same
    // either way and do not raise it.
    bool& utf8 = run.nameIsUtf8[file.path];
    utf8 = utf8 || (file.storedIsUtf8 && !isPlainAscii(file.stored));
    run.total += file.size;
    run.sizes.push_back(file.size);
  }
  // File offsets within a folder are 32-bit.
  if (run.total > 0xFFFFFFFFu) {
    std::fprintf(stderr, "tolvex-cli cab: the files hold more than 4 GB, more than a cabinet can describe\n");
    return false;
  }
  return true;
}

// Only statusFileData moves the progress line; other status types are ignored. It returns 0 in
// every case, so it never stops the writer itself.
int32_t statusCallback(int type, uint32_t, uint32_t count2, void* context) {
  auto* run = static_cast<CabRun*>(context);
  if (type == statusFileData) run->progress.advance(count2);
  return 0;
}

// Names the next cabinet of a set from the number the writer has put into next. Only cabinetName
// is rewritten; the folder in cabinetPath stays as it is.
int nextCabinetCallback(CabinetParameters* next, uint32_t, void* context) {
  auto* run = static_cast<CabRun*>(context);
  std::string name = cabinetFileName(run->output, next->cabinetNumber);
  // A name exactly as long as the field is refused too, since the closing zero needs a byte.
  if (name.size() >= sizeof next->cabinetName) return -1;
  std::memcpy(next->cabinetName, name.c_str(), name.size() + 1);
  return 0;
}

// Staging files go beside the cabinet: they hold about three times its
// size while it is written, too much for a small temporary folder, and the
// cabinet's own disk has to take that much anyway.
int tempNameCallback(char* buffer, int size, void* context) {
  return cliTempNameIn(static_cast<CabRun*>(context)->output.folder.c_str(), buffer, size);
}

// Nothing is done as single cabinets are finished: runCabVerb commits the output as a whole once
// writing has succeeded.
int placedCallback(const CabinetParameters*, const char*, uint32_t, int, void*) { return 0; }

// Opens a source and records its handle with sources and watch. The read and close callbacks get
// no path, only the handle, so this is what lets them tie a failure to a file.
CabinetHandle openSourceCallback(const char* path, uint16_t* date, uint16_t* time, uint16_t* attributes, int* detail,
                                 void* context) {
  auto* run = static_cast<CabRun*>(context);
  CabinetHandle handle = cliOpenInfoFn(path, date, time, attributes, detail, nullptr);
  // Has to follow cliOpenInfoFn, which is given the same attributes pointer to fill; a bit set
  // earlier could be overwritten.
  if (run->nameIsUtf8[path]) *attributes |= attributeNameIsUtf;
  run->sources.opened(handle, path);
  run->watch.opened(handle, path);
  return handle;
}

// The writer's callbacks get the run as their context; the file calls are
// the platform's, cabinets redirected through the run's output.
CabinetHandle openCallback(const char* path, int flags, int permission, int* detail, void* context) {
  return cabOutputOpen(path, flags, permission, detail, &static_cast<CabRun*>(context)->output);
}
int deleteCallback(const char* path, int* detail, void* context) {
  return cabOutputDelete(path, detail, &static_cast<CabRun*>(context)->output);
}
// A read that worked can still fail here: when the watch rejects it, the result becomes -1 and the
// writer sees a read error. readFailed comes after that check, so both kinds of failure name their
// file in reportFailure.
int readCallback(CabinetHandle handle, void* buffer, uint32_t count, int* detail, void* context) {
  auto* run = static_cast<CabRun*>(context);
  int got = cliReadFn(handle, buffer, count, detail, nullptr);
  if (got >= 0 && !run->watch.read(handle, got, count)) got = -1;
  if (got < 0) run->sources.readFailed(handle);
  return got;
}
int closeCallback(CabinetHandle handle, int* detail, void* context) {
  auto* run = static_cast<CabRun*>(context);
  // Both records are dropped before the handle is closed, because the system may give the same
  // handle value to the next file opened.
  run->sources.closed(handle);
  run->watch.closed(handle);
  return cliCloseFn(handle, detail, nullptr);
}

// Turns the writer's error code into one message, adding what the callbacks noted in run: the file
// that failed, the file that changed and the last cabinet.
void reportFailure(const CabinetError& error, const CabOptions& options, const CabRun& run) {
  std::string why = cliErrorText(error.detail);
  // With a system text the message ends in ": " and that text; without one the suffix is empty and
  // no stray colon is printed.
  std::string suffix = why.empty() ? std::string() : ": " + why;
  std::string culprit = shownPath(run.sources.culprit());
  // Points into culprit, which must therefore stay a named variable for the whole switch.
  const char* file = culprit.c_str();
  switch (error.code) {
    case errOpenSource:
      std::fprintf(stderr, "tolvex-cli cab: cannot open %s%s\n", file, suffix.c_str());
      break;
    case errReadSource:
      // readCallback reports a changed file as a failed read, so the watch is asked first to tell
      // the two apart.
      if (!run.watch.changed().empty()) {
        std::fprintf(stderr, "tolvex-cli cab: %s changed while it was read\n",
                     printableText(run.watch.changed()).c_str());
      } else {
        std::fprintf(stderr, "tolvex-cli cab: cannot read %s%s\n", file, suffix.c_str());
      }
      break;
    case errOutOfMemory:
      std::fprintf(stderr, "tolvex-cli cab: out of memory\n");
      break;
    case errTempFile:
      std::fprintf(stderr, "tolvex-cli cab: cannot write a temporary file%s\n", suffix.c_str());
      break;
    case errBadCompression:
      std::fprintf(stderr, "tolvex-cli cab: unsupported compression method '%s'\n", options.methodName.c_str());
      break;
    case errCabinetFile:
      // In a set the trouble may lie with a later cabinet than OUT.cab, so the last one recorded
      // is named; the -o name stands in when none was recorded.
      std::fprintf(stderr, "tolvex-cli cab: cannot write '%s'%s\n",
                   run.output.lastCabinet.empty() ? options.output.c_str() : run.output.lastCabinet.c_str(),
                   suffix.c_str());
      break;
    case errUserAbort:
      std::fprintf(stderr, "tolvex-cli cab: interrupted\n");
      break;
    case errCompressor:
      std::fprintf(stderr, "tolvex-cli cab: the %s compressor failed\n", options.methodName.c_str());
      break;
    case errFormatLimit:
      std::fprintf(stderr,
                   "tolvex-cli cab: %s does not fit the cabinet format: a file holds at most %lu bytes "
                   "(one folder of 65534 blocks of 32 KB) and a cabinet lists at most 65535 files\n",
                   file, static_cast<unsigned long>(maxFolderBytes));
      break;
    default:
      std::fprintf(stderr, "tolvex-cli cab: failed (error %d)\n", error.code);
      break;
  }
}

// Runs the writer from creation to destruction. Whenever it returns false the message has already
// been printed, so the caller adds none.
bool writeCabinets(const CabOptions& options, CabRun& run, CabinetError& error) {
  CabinetParameters parameters;
  std::memset(&parameters, 0, sizeof parameters);
  parameters.maxCabinetSize = options.maxSize;
  parameters.folderThreshold = options.folderThreshold;
  parameters.headerReserve = options.reserve[0];
  parameters.folderReserve = options.reserve[1];
  parameters.dataReserve = options.reserve[2];
  // Numbering starts at 1, matching the name made for the first cabinet below.
  parameters.cabinetNumber = 1;
  parameters.setId = options.setId;
  std::string name = cabinetFileName(run.output, 1);
  // Folder and name together are held to the size of cabinetPath, with >= keeping a byte for the
  // closing zero. No writer exists yet, so returning leaves nothing to destroy.
  if (run.output.folder.size() + name.size() >= sizeof parameters.cabinetPath) {
    std::fprintf(stderr, "tolvex-cli cab: the output path '%s' is too long\n", options.output.c_str());
    return false;
  }
  std::memcpy(parameters.cabinetPath, run.output.folder.c_str(), run.output.folder.size() + 1);
  std::memcpy(parameters.cabinetName, name.c_str(), name.size() + 1);

  // Memory comes zeroed from calloc and goes back through free, so the two must be changed
  // together. A request for 0 bytes asks for 1, because calloc may answer 0 with null, which would
  // look like a lack of memory. The last argument, &run, is the context the callbacks cast back.
  CabinetWriter* writer =
      cabinetCreate(&error, placedCallback, [](uint32_t size) { return std::calloc(1, size ? size : 1); }, std::free,
                    openCallback, readCallback, cliWriteFn, closeCallback, cliSeekFn, deleteCallback, tempNameCallback,
                    &parameters, &run);
  if (!writer) {
    reportFailure(error, options, run);
    return false;
  }
  cabinetSetLzxThreads(writer, options.threads);
  // One flag for each file, in the order of run.sizes: true where a folder is to end after that
  // file.
  std::vector<bool> folderEnds = folderEndsAfter(run.sizes, options.jobs);
  const unsigned jobs = jobsForFolders(folderEnds, options.jobs);
  // From here a zero result from the writer clears ok, which skips every later step, so error
  // still describes the first failure.
  bool ok = jobs == 1 || cabinetSetJobs(writer, static_cast<int>(jobs)) != 0;
  for (size_t i = 0; ok && i < options.files.size(); ++i) {
    const SourceFile& file = options.files[i];
    ok = cabinetAddFile(writer, file.path.c_str(), cabinetName(file).c_str(), 0, nextCabinetCallback, statusCallback,
                        openSourceCallback, options.type) != 0;
    // Ends the folder right after its last file, so that the next file starts a new one as dealt
    // out for --jobs.
    if (ok && folderEnds[i]) ok = cabinetEndFolder(writer, nextCabinetCallback, statusCallback) != 0;
  }
  if (ok) ok = cabinetFlush(writer, 0, nextCabinetCallback, statusCallback) != 0;
  if (!ok) {
    // The progress line is ended first, so that the message does not run into it.
    run.progress.end(false);
    reportFailure(error, options, run);
  }
  // The writer is destroyed on failure too, which is why the call stands before the test of ok;
  // swapped, a failed run would skip it. A leftover temporary file only earns a warning and does
  // not change the result.
  if (!cabinetDestroy(writer) && ok) {
    std::fprintf(stderr, "tolvex-cli cab: warning: a temporary file could not be removed\n");
  }
  return ok;
}

}  // namespace

int runCabVerb(int argc, char** argv) {
  CabOptions options;
  int exitCode = parseArguments(argc, argv, options);
  // The test includes 0, which --help returns: the run is over but did not fail.
  if (exitCode >= 0) return exitCode;
  CabRun run(options.progress);
  // Must come before checkSources and writeCabinets, which build their paths from run.output.
  if (!setUpCabOutput(run.output, options.output)) return usageError("'%s' names no file", options.output.c_str());
  run.output.force = options.force;
  if (!outputMayBeWritten("cab", options.output.c_str(), options.force)) return 1;
  // An empty folder means the current one, which needs no check.
  if (!run.output.folder.empty() && cliFileKind(run.output.folder.c_str(), nullptr) != cliDirectory) {
    std::fprintf(stderr, "tolvex-cli cab: cannot write '%s': the folder %s does not exist\n", options.output.c_str(),
                 run.output.folder.c_str());
    return 1;
  }
  if (!checkSources(options, run)) return 1;
  run.progress.start("writing", run.total);

  // Declared after run, so it is destroyed before it, and it stays in place through writing,
  // commit and discard.
  SignalCleanup cleanup("cab");
  CabinetError error{};
  // The commit is tried only after writeCabinets has succeeded, and by then the writer is already
  // destroyed.
  bool ok = writeCabinets(options, run, error) && commitCabOutput(run.output, "cab");
  if (!ok) {
    // Also needed here because a failed commit, or a failure before the first file, has not ended
    // the progress line yet.
    run.progress.end(false);
    discardCabOutput(run.output);
    return 1;
  }
  run.progress.end(true);
  return 0;
}
