// The build verb's arguments, history files and passwords.
#include "cli/build_job.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/arguments.h"
#include "cli/password_input.h"
#include "cli/regular_file.h"
#include "cli/text_convert.h"
#include "common/path.h"
#include "cli/folder_listing.h"
#include "history/history_file.h"

// Turns the build verb's command line into a checked BuildRequest. parseBuildRequest first
// collects the options, then reads a job file if one is named, and only then lays the options over
// the job's settings, so they win wherever they stand on the line. Passwords, resource options and
// the file list are settled after that. The helpers print their own message and return false, and
// parseBuildRequest turns that into an exit code. dosStampUtc stands apart: it packs a time in
// seconds into a DOS date and time without the C library.
const char buildHelpText[] =
    "usage: tolvex-cli build JOB.tlh [options]\n"
    "       tolvex-cli build -o PACKAGE.exe [options] FILE|FOLDER|@LIST...\n"
    "\n"
    "Builds a self-extracting package: the files compressed into one LZX cabinet\n"
    "(2 MB window), encrypted when a password is given, after the extractor and\n"
    "its settings. A job saved by the Tolvex wizard (JOB.tlh) gives the package\n"
    "name, the settings and the files (each stored under its bare name, as the\n"
    "wizard stores them); the options below override its settings.\n"
    "\n"
    "The package's root is filled as a recursive copy of the arguments fills a\n"
    "folder: a FILE under its own name, a FOLDER with all below it under its\n"
    "own name (app gives app\\bin\\tool.dll), its contents at the root with\n"
    "FOLDER/. or FOLDER/*. @LIST reads one path a line (@- standard input),\n"
    "each stored as written there. Links to files are packed as the file;\n"
    "links to folders inside a folder are not followed. Every name is checked\n"
    "as the extractor checks it (no device names such as CON or aux.h, no\n"
    "< > : \" | ? * or control characters, no trailing dot or space, no two\n"
    "names that differ only in case) before anything is written.\n"
    "\n"
    "options:\n"
    "  -o, --output PACKAGE.exe  the package to write\n"
    "  --caption TEXT            caption of the extractor's window (127 bytes)\n"
    "  --info TEXT               information text the extractor shows (255)\n"
    "  --extract-to PATH         folder to unpack into (259); may start with\n"
    "                            <StartDir>\\ <TempDir>\\ <WinDir>\\ or <WinDisk>\\;\n"
    "                            empty: the current directory\n"
    "  --run COMMAND             command to run after unpacking (259)\n"
    "  --remove-after-run        remove the unpacked files after the command ran\n"
    "  --codepage N              code page of the four texts above, which the\n"
    "                            extractor reads in the system's ANSI code page\n"
    "                            (default 1252; in tolvex-cli.exe the system's\n"
    "                            ANSI code page), and of file names that are not\n"
    "                            UTF-8; a character it cannot hold is refused\n"
    "  --password-stdin          encrypt; the password (at most 63 bytes) is the\n"
    "                            first line of standard input (typed unseen\n"
    "                            when that is a terminal)\n"
    "  --password-env NAME       encrypt; the password is environment variable NAME\n"
    "  --exclude PATTERN         leave out files and folders whose stored path, or\n"
    "                            any part of it, matches the shell pattern\n"
    "                            (repeatable)\n"
    "  -C DIR                    the folder the paths of @LIST are relative to\n"
    "  --seed N                  scrambler seed of the settings block (0-4294967295).\n"
    "                            The same files, settings and seed give the same\n"
    "                            package byte for byte, for reproducible builds;\n"
    "                            without it the seed is SOURCE_DATE_EPOCH when that\n"
    "                            is set, else the current tick count\n"
    "  --jobs N                  deal the files, in their order, into N folders of\n"
    "                            about equal size, compressed on N threads at once\n"
    "                            (1 to 64; default 1, one folder); the same files\n"
    "                            and N give the same package every time\n"
    "  --threads N               match-finder threads of the LZX compressor, 0 to 8\n"
    "                            (0: it works on one thread; default: one per\n"
    "                            further CPU, at most 6, the CPUs shared out\n"
    "                            between the --jobs); the package is the same\n"
    "  --order given|name|type   order of all the files in the cabinet: as listed\n"
    "                            (default), by stored path, or by type (extension,\n"
    "                            then path), which often compresses better\n"
    "  --progress, --no-progress show a progress line on standard error, or not\n"
    "                            (default: when it is a terminal)\n"
    "  --icon FILE.ico           the package's icon in Explorer (any icon file:\n"
    "                            16 to 256 px images, PNG-compressed ones too)\n"
    "  --file-version A.B.C.D    the package's file version (Details tab)\n"
    "  --product-version A.B.C.D its product version (default: the file version)\n"
    "  --version-string NAME=VALUE\n"
    "                            a text of its version information, such as\n"
    "                            CompanyName, FileDescription, ProductName,\n"
    "                            LegalCopyright, OriginalFilename (repeatable)\n"
    "  --execution-level asInvoker|highestAvailable|requireAdministrator\n"
    "                            the rights the package asks for when it starts\n"
    "                            (default asInvoker)\n"
    "  -f, --force               replace PACKAGE.exe when it exists\n"
    "  -h, --help                show this text\n"
    "  -V, --version             show the version\n"
    "  --                        what follows are files, even when it starts with -\n"
    "\n"
    "environment:\n"
    "  SOURCE_DATE_EPOCH         seconds since 1970-01-01 UTC (the reproducible-\n"
    "                            builds convention): the seed when --seed is not\n"
    "                            given; file times are stored in UTC, whatever\n"
    "                            the time zone, and none later than it\n"
    "\n"
    "The password is never taken from the command line, where other users and\n"
    "the shell's history would see it. On any error nothing is left behind and\n"
    "an existing package stays as it was. Exit codes: 0 built, 1 failed, 2 bad\n"
    "arguments, 3 no password from the source given.\n";

namespace {

// The format must hold exactly one %s, since value is always passed along. Callers with a fixed
// message end it in %s and pass nullptr, which prints as nothing. The result is the exit code for
// bad arguments, so a caller can return the call itself.
int usageError(const char* format, const char* value) {
  std::fprintf(stderr, "tolvex-cli build: ");
  std::fprintf(stderr, format, value ? value : "");
  std::fprintf(stderr, "\n(see 'tolvex-cli build --help')\n");
  return 2;
}

// A job's paths are kept in the ANSI code page, as the wizard keeps them;
// on Windows the program works in UTF-8.
std::string fromJobText(const char* ansi) {
#ifdef _WIN32
  std::string utf8;
  // Text that cannot be converted is kept byte for byte instead of failing the job here.
  return ansiToUtf8(ansi, defaultCodePage, &utf8) ? utf8 : std::string(ansi);
#else
  return ansi;
#endif
}

// Copies an option's text, converted into the package's code page, into a
// job field. Prints why and returns false when it cannot be held there.
bool setField(char* field, size_t width, const char* option, const char* text, unsigned codePage) {
  std::string value;
  char32_t missing = 0;
  // A failed conversion has two causes, told apart by missing: zero means the option was not valid
  // UTF-8, anything else is the character the code page has no form for. That is why missing must
  // start at zero.
  if (!utf8ToCodePage(text, codePage, &value, &missing)) {
    if (!missing) {
      std::fprintf(stderr, "tolvex-cli build: %s is not UTF-8 text\n", option);
    } else {
      std::string character;
      appendUtf8(missing, &character);
      std::fprintf(stderr,
                   "tolvex-cli build: %s: the character '%s' (U+%04X) has no form in code page %u, in which the "
                   "extractor reads it; give --codepage N with a code page that holds it\n",
                   option, character.c_str(), static_cast<unsigned>(missing), codePageNumber(codePage));
    }
    return false;
  }
  // The length is measured after conversion, in bytes of the code page, and one byte is kept for
  // the terminating zero: a field of 128 bytes takes at most 127. Longer text is refused, not cut.
  if (value.size() >= width) {
    std::fprintf(stderr, "tolvex-cli build: %s is longer than %u bytes in code page %u\n(see 'tolvex-cli build "
                 "--help')\n", option, static_cast<unsigned>(width - 1), codePageNumber(codePage));
    return false;
  }
  // The extra byte copies the terminating zero that c_str() guarantees. An empty text therefore
  // clears a field that a job had filled.
  std::memcpy(field, value.c_str(), value.size() + 1);
  return true;
}

// Five characters are the minimum, so a file called just ".tlh" is not taken for a job. Only ASCII
// letters are folded, which makes "A.TLH" match whatever the locale.
bool endsWithTlh(const std::string& name) {
  if (name.size() < 5) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".tlh";
}

// The read callback of HistoryReader, with the FILE as its context. A short count at the end of
// the file is handed back as it is; only a stream error gives -1, so the reader can tell the two
// apart.
long readFromFile(void* context, void* buffer, uint32_t count) {
  FILE* file = static_cast<FILE*>(context);
  size_t got = std::fread(buffer, 1, count, file);
  if (got < count && std::ferror(file)) return -1;
  return static_cast<long>(got);
}

// The job and its file list from a history file. A damaged file is refused.
bool readJob(const std::string& path, BuildRequest& request, std::string* storedPassword) {
  // Opened as the package verbs open their inputs: a FIFO or a device is
  // refused at once instead of waiting for a writer.
  FILE* file = nullptr;
  std::string problem;
  RegularOpen opened = cliOpenRegular(path.c_str(), &file, &problem);
  if (opened == regularNotRegular) {
    std::fprintf(stderr, "tolvex-cli build: refused: '%s' is not a regular file\n", path.c_str());
    return false;
  }
  if (opened != regularOpened) {
    std::fprintf(stderr, "tolvex-cli build: cannot open '%s': %s\n", path.c_str(), problem.c_str());
    return false;
  }
  HistoryReader reader{readFromFile, file};
  // This fills request.job as a whole, so the command line's settings may be written into it only
  // after readJob has returned.
  bool ok = readHistoryHeader(reader, &request.job);
  if (ok) {
    uint32_t count = static_cast<uint32_t>(request.job.fileCount);
    FileEntry entry;
    // The count comes from the file itself, so it is not used to reserve memory: files are
    // appended one record at a time, and the first record that cannot be read ends the loop and
    // fails the job.
    for (uint32_t i = 0; ok && i < count; ++i) {
      ok = readHistoryRecord(reader, &entry);
      if (ok) {
        // The wizard's rule: every file under its bare name.
        SourceFile file;
        file.path = fromJobText(entry.path);
        file.stored = fileNamePart(file.path.c_str());
        request.files.push_back(file);
      }
    }
  }
  // Closed before the result is looked at, so that the failure path does not leak the handle. On
  // failure request may already hold part of the job; parseBuildRequest then returns at once and
  // does not use it.
  std::fclose(file);
  if (!ok) {
    std::fprintf(stderr, "tolvex-cli build: '%s' is no history file, or it is damaged\n", path.c_str());
    return false;
  }
  // Files saved by earlier versions may hold the password; it is used (as
  // the wizard does) but taken out of the record the build carries.
  *storedPassword = request.job.password;
  std::memset(request.job.password, 0, sizeof request.job.password);
  // Encryption and package name are only the job's proposal at this point. A password option can
  // still turn encryption on, and -o replaces the name.
  request.encrypt = request.job.encrypt != 0;
  request.output = fromJobText(request.job.packageFile);
  return true;
}

// Judges the password whichever source it came from. passwordWidth counts the terminating zero,
// hence the limit of passwordWidth - 1 bytes. The length is that of the std::string, so a zero
// byte inside a typed or piped line is still seen and refused; stored as a C string, the password
// would end there.
bool acceptablePassword(const std::string& password) {
  if (password.empty()) {
    std::fprintf(stderr,
                 "tolvex-cli build: the password is empty; an encrypted package needs a password of 1 to %u "
                 "bytes\n",
                 static_cast<unsigned>(passwordWidth - 1));
    return false;
  }
  if (password.size() > passwordWidth - 1) {
    std::fprintf(stderr, "tolvex-cli build: the password is longer than %u bytes\n",
                 static_cast<unsigned>(passwordWidth - 1));
    return false;
  }
  if (password.find('\0') != std::string::npos) {
    std::fprintf(stderr, "tolvex-cli build: the password holds a NUL byte\n");
    return false;
  }
  return true;
}

// SOURCE_DATE_EPOCH, the reproducible-builds convention: the seed unless
// --seed gives one, and the latest file time stored. An empty variable is
// taken as unset; anything but a decimal number of seconds is refused.
bool applySourceDateEpoch(BuildRequest& request) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (!text || !*text) return true;
  uint64_t seconds = 0;
  bool digits = true;
  // parseNumber alone would also take hexadecimal such as 0x10, which the convention does not
  // allow, so every character is checked to be a decimal digit first.
  for (const char* p = text; *p; ++p) digits = digits && *p >= '0' && *p <= '9';
  if (!digits || !parseNumber(text, 0, 253402300799u, &seconds)) return false;
  // The options have all been read by now, so a seed from --seed is left alone. Otherwise the seed
  // is the low 32 bits of the seconds: 4294967301 gives seed 5. The limit for file times below
  // keeps the full value.
  if (!request.seedGiven) {
    request.seed = static_cast<uint32_t>(seconds);
    request.seedGiven = true;
  }
  request.sourceDateEpoch = static_cast<int64_t>(seconds);
  return true;
}

#ifndef _WIN32
// A job saved on Windows names its package as C:\... , which would become a
// strange file name in the current folder here.
bool looksLikeWindowsPath(const std::string& path) {
  // A backslash anywhere is enough, and so is a colon in second place, which also catches
  // "C:setup.exe".
  return path.find('\\') != std::string::npos || (path.size() >= 2 && path[1] == ':');
}
#endif

}  // namespace

// Packs a UTC time into a DOS stamp: the date in the upper 16 bits (year since 1980, month, day),
// the time in the lower 16 (hour, minute, seconds halved). With the larger units in the higher
// bits, stamps compare as plain integers in order of time. Times outside 1980 to 2107 are clamped
// to the nearest end.
uint32_t dosStampUtc(int64_t seconds) {
  const uint32_t earliest = ((1u << 5) | 1u) << 16;  // 1980-01-01 00:00:00
  // The year has seven bits, so 1980 + 127 = 2107 is the last one, and the last second that can be
  // stored is 58, held as 29.
  const uint32_t latest = ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u);
  // Everything before 1980 leaves here, negative values included. The divisions below therefore
  // see only positive numbers, for which C++ rounding towards zero is the same as rounding down.
  if (seconds < 315532800) return earliest;
  // Days since 1970 to a civil date (proleptic Gregorian), without the C
  // library's gmtime, whose time_t may be 32 bits wide.
  int64_t days = seconds / 86400, rest = seconds % 86400;
  // Days are counted from 1 March of year 0, which puts a leap day at the end of its year, and
  // split into eras of 400 years, each 146097 days long. For 951782400 seconds, days is 11016, z
  // is 730484, era is 4 and doe is 146096, the last day of that era.
  int64_t z = days + 719468, era = z / 146097, doe = z - era * 146097;
  // The corrections take out the leap days before dividing by 365. In the example (146096 - 100 +
  // 4 - 1) / 365 gives 399; without them the result would be 400, a year past the era.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  // doy is the day within the year that starts in March, and mp the month with March as 0. The
  // example goes on with doy 365 and mp 11, which is February.
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  // (153 * mp + 2) / 5 is the number of days before month mp, following the 31 and 30 day pattern
  // from March on. The example gives 365 - 337 + 1 = 29 and month 2.
  int64_t day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so one is added for them: 399 +
  // 1600 + 1 makes the example 29 February 2000.
  int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  // Must come before the packing, because a later year would overflow its seven bits and spill out
  // of the 16-bit date.
  if (year > 2107) return latest;
  uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day);
  // Seconds are stored in steps of two, so an odd second is rounded down: 59 becomes 29, which
  // reads back as 58.
  uint32_t time = static_cast<uint32_t>((rest / 3600) << 11 | ((rest / 60) % 60) << 5 | (rest % 60) / 2);
  return date << 16 | time;
}

// Returns -1 when the request is complete and the build may go on; any other value is the exit
// code to end with: 0 after help or version, 1 for a failure, 2 for bad arguments, 3 when no
// password could be had.
int parseBuildRequest(int argc, char** argv, BuildRequest& request) {
  std::vector<std::string> positional;
  bool onlyFiles = false, jobNamed = false;
  // The four texts are only remembered during the loop. Their conversion needs the final code
  // page, and --codepage may come after them; reading a job would overwrite them too. A null
  // pointer means the option was not given, while an empty text is a value of its own.
  const char* caption = nullptr;
  const char* info = nullptr;
  const char* extractTo = nullptr;
  const char* run = nullptr;
  const char* passwordEnv = nullptr;
  bool removeAfterRun = false, passwordStdin = false;
  std::string output;
  const char* problem = nullptr;
  std::string refused;  // why a value of the package's resources was refused
  request.tree.verb = "build";
  // The loop has no step of its own: each branch that goes on must move i, either directly or
  // through the take functions, which receive its address. A new branch that forgets this would
  // loop forever.
  for (int i = 1; i < argc;) {
    const char* arg = argv[i];
    const char* value = nullptr;
    if (onlyFiles || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
      positional.push_back(arg);
      ++i;
    } else if (std::strcmp(arg, "--") == 0) {
      onlyFiles = true;
      ++i;
    } else if (isHelpOption(arg)) {
      // Help and version end the parsing where they stand, so arguments behind them are not
      // checked, while an error in front of them is still reported.
      std::fputs(buildHelpText, stdout);
      return 0;
    } else if (isVersionOption(arg)) {
      return printVersion();
    } else if (std::strcmp(arg, "-f") == 0 || std::strcmp(arg, "--force") == 0) {
      request.force = true;
      ++i;
    } else if (std::strcmp(arg, "--remove-after-run") == 0) {
      removeAfterRun = true;
      ++i;
    } else if (std::strcmp(arg, "--password-stdin") == 0) {
      passwordStdin = true;
      ++i;
    } else if (takeProgressOption(arg, &request.progress)) {
      ++i;
    } else if (std::strncmp(arg, "--password", 10) == 0 && std::strcmp(arg, "--password-env") != 0 &&
               std::strncmp(arg, "--password-env=", 15) != 0) {
      // --password-stdin was taken by a branch above, and both spellings of --password-env are let
      // through to theirs further down. What arrives here is --password, with or without a value,
      // or another option that begins that way.
      return usageError("%s: the password is never taken from the command line; use --password-stdin or "
                        "--password-env NAME",
                        arg);
    } else if (takeOption(argc, argv, &i, "-o", &value) || takeOption(argc, argv, &i, "--output", &value)) {
      // takeOption has already moved i, but arg still points at the option as typed, so the
      // message can name the spelling used.
      if (!value || !*value) return usageError("%s needs the name of the package to write", arg);
      output = value;
    } else if (takeOption(argc, argv, &i, "--caption", &value)) {
      if (!value) return usageError("--caption needs a text%s", nullptr);
      caption = value;
    } else if (takeOption(argc, argv, &i, "--info", &value)) {
      if (!value) return usageError("--info needs a text%s", nullptr);
      info = value;
    } else if (takeOption(argc, argv, &i, "--extract-to", &value)) {
      if (!value) return usageError("--extract-to needs a folder%s", nullptr);
      extractTo = value;
    } else if (takeOption(argc, argv, &i, "--run", &value)) {
      if (!value) return usageError("--run needs a command%s", nullptr);
      run = value;
    } else if (takeOption(argc, argv, &i, "--codepage", &value)) {
      // parseCodePage accepts a missing value and prints its own message, so only the exit code is
      // left to return.
      if (!parseCodePage(value, "build", &request.codePage)) return 2;
    } else if (takeTreeOption(argc, argv, &i, &request.tree, &problem)) {
      if (problem) return usageError("%s", problem);
    } else if (takeOption(argc, argv, &i, "--password-env", &value)) {
      if (!value || !*value) return usageError("--password-env needs the name of an environment variable%s", nullptr);
      passwordEnv = value;
    } else if (takeOption(argc, argv, &i, "--jobs", &value)) {
      if (!value || !parseJobs(value, &request.jobs))
        return usageError("--jobs needs a number from 1 to 64, not '%s'", value);
    } else if (takeOption(argc, argv, &i, "--seed", &value)) {
      uint64_t n = 0;
      if (!value || !parseNumber(value, 0, 0xFFFFFFFFu, &n))
        return usageError("--seed needs a number from 0 to 4294967295, not '%s'", value);
      request.seed = static_cast<uint32_t>(n);
      request.seedGiven = true;
    } else if (takeOption(argc, argv, &i, "--threads", &value)) {
      if (!value || !parseThreadCount(value, &request.threads))
        return usageError("--threads needs a number from 0 to 8, not '%s'", value);
    } else if (takeOption(argc, argv, &i, "--order", &value)) {
      if (!value || !parseFileOrder(value, &request.order))
        return usageError("--order needs given, name or type, not '%s'", value);
    } else if (int taken = takeResourceOption(argc, argv, &i, &request.resources, &refused)) {
      // Zero from takeResourceOption means the option is not one of its own and leads to the
      // unknown option branch below; 1 means it was taken, and other values come with the reason
      // in refused.
      if (taken != 1) return usageError("%s", refused.c_str());
    } else {
      return usageError("unknown option '%s'", arg);
    }
  }
  if (passwordStdin && passwordEnv) return usageError("give the password one way only%s", nullptr);
  // Standard input can be read only once, and both the list and the password would draw on it.
  if (passwordStdin && readsListFromStdin(positional))
    return usageError("@- and --password-stdin cannot both read standard input%s", nullptr);
  // Has to follow the loop: only now is it known whether --seed was given, and an explicit seed
  // goes before the variable.
  if (!applySourceDateEpoch(request))
    return usageError("SOURCE_DATE_EPOCH must be a decimal number of seconds since 1970, not '%s'",
                      std::getenv("SOURCE_DATE_EPOCH"));

  // One argument naming a .tlh file is a job; anything else (a list named
  // @JOBS.tlh too) is files.
  std::string storedPassword;
  // A file with this ending can still be packed as a plain file by writing it after "--", and a
  // folder whose name ends in .tlh is packed as a folder. With two or more arguments, each one is
  // a file.
  if (positional.size() == 1 && endsWithTlh(positional[0]) && positional[0][0] != '@' && !onlyFiles &&
      pathInfo(positional[0], true).kind != entryFolder) {
    jobNamed = true;
    request.fromJob = true;
    if (!readJob(positional[0], request, &storedPassword)) return 1;
  }
  // Comes after readJob, which sets request.output from the job, so that -o has the last word.
  if (!output.empty()) request.output = output;
  if (request.output.empty()) return usageError("no package given (-o PACKAGE.exe)%s", nullptr);
#ifndef _WIN32
  // Applies only to a name that came out of the job. The same name given with -o is a deliberate
  // choice and is used as it stands.
  if (jobNamed && output.empty() && looksLikeWindowsPath(request.output))
    return usageError("the job names the Windows path '%s' as its package; give -o PACKAGE.exe", request.output.c_str());
#endif
  if (!jobNamed && positional.empty()) return usageError("no files given%s", nullptr);
  if (jobNamed && request.files.empty()) return usageError("the job lists no files%s", nullptr);

  PackageJob& job = request.job;
  const unsigned page = request.codePage;
  if (caption && !setField(job.caption, sizeof job.caption, "--caption", caption, page)) return 2;
  if (info && !setField(job.infoText, sizeof job.infoText, "--info", info, page)) return 2;
  if (extractTo && !setField(job.extractPath, sizeof job.extractPath, "--extract-to", extractTo, page)) return 2;
  if (run && !setField(job.command, sizeof job.command, "--run", run, page)) return 2;
  // The option can only switch this on; without it, the job's own setting stays.
  if (removeAfterRun) job.removeAfterRun = 1;
  // Tests the merged result, not the options: a command stored in the job satisfies
  // --remove-after-run, while --run "" on a job that removes its files afterwards is refused.
  if (job.removeAfterRun && !job.command[0])
    return usageError("--remove-after-run needs a command to run (--run)%s", nullptr);

  if (passwordStdin || passwordEnv) {
    // A password option turns encryption on even for a job that did not ask for it, and the
    // password stored in the job is then ignored.
    request.encrypt = true;
    if (passwordStdin && !readPasswordLine(&request.password)) {
      std::fprintf(stderr, "tolvex-cli build: cannot read the password from standard input\n");
      return 3;
    }
    if (passwordEnv) {
      const char* text = std::getenv(passwordEnv);
      if (!text) {
        std::fprintf(stderr, "tolvex-cli build: the environment variable '%s' is not set\n", passwordEnv);
        return 3;
      }
      // An unset variable has ended with 3 above. One that is set but empty gets through here and
      // is refused by acceptablePassword, with exit code 1.
      request.password = text;
    }
  } else if (request.encrypt) {
    if (storedPassword.empty()) {
      std::fprintf(stderr,
                   "tolvex-cli build: the job asks for encryption: give the password with --password-stdin or "
                   "--password-env NAME\n");
      return 3;
    }
    request.password = storedPassword;
  }
  // Placed behind all the branches so that standard input, the environment and the job's stored
  // password meet the same rules.
  if (request.encrypt && !acceptablePassword(request.password)) return 1;
  // Brings the job record into line with the final decision, which may differ from what the job
  // file said.
  job.encrypt = request.encrypt ? 1 : 0;
  int code = finishResourceOptions(&request.resources, &refused);
  // A negative code means there is nothing to stop for. Code 2 is reported as a usage error with
  // the reason from refused; any other is passed on as the exit code.
  if (code >= 0) return code == 2 ? usageError("%s", refused.c_str()) : code;

  // A job brings its own file list from readJob, so only file and folder arguments are gathered.
  if (!jobNamed && !gatherSources(positional, request.tree, &request.files)) return 1;
  if (!jobNamed) leaveOutOutputs(&request.files, {request.output}, "build");
  // Checked again after gathering, because arguments that do exist may still yield no files. For a
  // job, the check above has already covered this.
  if (request.files.empty()) {
    std::fprintf(stderr, "tolvex-cli build: no files to pack (the folders named are empty or excluded)\n");
    return 1;
  }
  // Sorting comes last, when the list is final, and applies to a job's files as well.
  orderFiles(request.files, request.order);
  return -1;
}
