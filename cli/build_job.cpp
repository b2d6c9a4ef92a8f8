// The build verb's arguments, history files and passwords.
#include "cli/build_job.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cli/arguments.h"
#include "cli/open_file.h"
#include "cli/password_input.h"
#include "cli/text_convert.h"
#include "history/history_file.h"

const char buildHelpText[] =
    "usage: tolvex-cli build JOB.tlh [options]\n"
    "       tolvex-cli build -o PACKAGE.exe [options] FILE...\n"
    "\n"
    "Builds a self-extracting package: the files compressed into one LZX cabinet\n"
    "(2 MB window), encrypted when a password is given, after the extractor and\n"
    "its settings. A job saved by the Tolvex wizard (JOB.tlh) gives the package\n"
    "name, the settings and the files; the options below override its settings.\n"
    "\n"
    "options:\n"
    "  -o, --output PACKAGE.exe  the package to write\n"
    "  --caption TEXT            caption of the extractor's window (127 characters)\n"
    "  --info TEXT               information text the extractor shows (255)\n"
    "  --extract-to PATH         folder to unpack into (259); may start with\n"
    "                            <StartDir>\\ <TempDir>\\ <WinDir>\\ or <WinDisk>\\;\n"
    "                            empty: the current directory\n"
    "  --run COMMAND             command to run after unpacking (259)\n"
    "  --remove-after-run        remove the unpacked files after the command ran\n"
    "  --password-stdin          encrypt; the password (at most 63 bytes) is the\n"
    "                            first line of standard input (typed unseen\n"
    "                            when that is a terminal)\n"
    "  --password-env NAME       encrypt; the password is environment variable NAME\n"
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
    "  --order given|name|type   order of the files in the cabinet: as listed\n"
    "                            (default), by name, or by type (extension, then\n"
    "                            name), which often compresses better\n"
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
    "\n"
    "environment:\n"
    "  SOURCE_DATE_EPOCH         seconds since 1970-01-01 UTC (the reproducible-\n"
    "                            builds convention): the seed when --seed is not\n"
    "                            given, and file times later than it are stored as\n"
    "                            it (in local time, as all file times)\n"
    "\n"
    "The password is never taken from the command line, where other users and\n"
    "the shell's history would see it. Files of the same name from different\n"
    "folders are all stored; extracting keeps the last of them. On any error\n"
    "nothing is left behind and an existing package stays as it was.\n";

namespace {

int usageError(const char* format, const char* value) {
  std::fprintf(stderr, "tolvex-cli build: ");
  std::fprintf(stderr, format, value ? value : "");
  std::fprintf(stderr, "\n(see 'tolvex-cli build --help')\n");
  return 2;
}

// A job's texts and paths are kept in the ANSI code page, as the wizard
// keeps them and the extractor reads them; on Windows the arguments arrive
// as UTF-8 and history files hold ANSI paths.
std::string jobText(const char* utf8) {
#ifdef _WIN32
  std::string ansi;
  return utf8ToAnsi(utf8, &ansi) ? ansi : std::string(utf8);
#else
  return utf8;
#endif
}
std::string fromJobText(const char* ansi) {
#ifdef _WIN32
  std::string utf8;
  return ansiToUtf8(ansi, defaultCodePage, &utf8) ? utf8 : std::string(ansi);
#else
  return ansi;
#endif
}

// Copies an option's text into a job field; false when it does not fit.
bool setField(char* field, size_t width, const char* option) {
  std::string value = jobText(option);
  if (value.size() >= width) return false;
  std::memcpy(field, value.c_str(), value.size() + 1);
  return true;
}

bool endsWithTlh(const std::string& name) {
  if (name.size() < 5) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".tlh";
}

long readFromFile(void* context, void* buffer, uint32_t count) {
  FILE* file = static_cast<FILE*>(context);
  size_t got = std::fread(buffer, 1, count, file);
  if (got < count && std::ferror(file)) return -1;
  return static_cast<long>(got);
}

// The job and its file list from a history file. A damaged file is refused.
bool readJob(const std::string& path, BuildRequest& request, std::string* storedPassword) {
  FILE* file = cliOpenFile(path.c_str(), "rb");
  if (!file) {
    std::fprintf(stderr, "tolvex-cli build: cannot open '%s'\n", path.c_str());
    return false;
  }
  HistoryReader reader{readFromFile, file};
  bool ok = readHistoryHeader(reader, &request.job);
  if (ok) {
    uint32_t count = static_cast<uint32_t>(request.job.fileCount);
    FileEntry entry;
    for (uint32_t i = 0; ok && i < count; ++i) {
      ok = readHistoryRecord(reader, &entry);
      if (ok) request.files.push_back(fromJobText(entry.path));
    }
  }
  std::fclose(file);
  if (!ok) {
    std::fprintf(stderr, "tolvex-cli build: '%s' is no history file, or it is damaged\n", path.c_str());
    return false;
  }
  // Files saved by earlier versions may hold the password; it is used (as
  // the wizard does) but taken out of the record the build carries.
  *storedPassword = request.job.password;
  std::memset(request.job.password, 0, sizeof request.job.password);
  request.encrypt = request.job.encrypt != 0;
  request.output = fromJobText(request.job.packageFile);
  return true;
}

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

// The MS-DOS date (high 16 bits) and time of `seconds` since 1970 in local
// time, as file times are stored; cut to the years MS-DOS dates can hold.
uint32_t dosStampOf(uint64_t seconds) {
  const uint32_t earliest = ((1u << 5) | 1u) << 16;  // 1980-01-01 00:00:00
  const uint32_t latest = ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u);
  std::time_t when = static_cast<std::time_t>(seconds);
  const std::tm* local = static_cast<uint64_t>(when) == seconds ? std::localtime(&when) : nullptr;
  if (!local || local->tm_year > 207) return latest;
  if (local->tm_year < 80) return earliest;
  uint32_t date = static_cast<uint32_t>((local->tm_year - 80) << 9 | (local->tm_mon + 1) << 5 | local->tm_mday);
  uint32_t time = static_cast<uint32_t>(local->tm_hour << 11 | local->tm_min << 5 | local->tm_sec / 2);
  return date << 16 | time;
}

// SOURCE_DATE_EPOCH, the reproducible-builds convention: the seed unless
// --seed gives one, and the latest file time stored. An empty variable is
// taken as unset; anything but a decimal number of seconds is refused.
bool applySourceDateEpoch(BuildRequest& request) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (!text || !*text) return true;
  uint64_t seconds = 0;
  bool digits = true;
  for (const char* p = text; *p; ++p) digits = digits && *p >= '0' && *p <= '9';
  if (!digits || !parseNumber(text, 0, 253402300799u, &seconds)) return false;
  if (!request.seedGiven) {
    request.seed = static_cast<uint32_t>(seconds);
    request.seedGiven = true;
  }
  request.latestFileTime = dosStampOf(seconds);
  return true;
}

#ifndef _WIN32
// A job saved on Windows names its package as C:\... , which would become a
// strange file name in the current folder here.
bool looksLikeWindowsPath(const std::string& path) {
  return path.find('\\') != std::string::npos || (path.size() >= 2 && path[1] == ':');
}
#endif

}  // namespace

int parseBuildRequest(int argc, char** argv, BuildRequest& request) {
  std::vector<std::string> positional;
  bool onlyFiles = false, jobNamed = false;
  const char* caption = nullptr;
  const char* info = nullptr;
  const char* extractTo = nullptr;
  const char* run = nullptr;
  const char* passwordEnv = nullptr;
  bool removeAfterRun = false, passwordStdin = false;
  std::string output;
  std::string refused;  // why a value of the package's resources was refused
  for (int i = 1; i < argc;) {
    const char* arg = argv[i];
    const char* value = nullptr;
    if (onlyFiles || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
      positional.push_back(arg);
      ++i;
    } else if (std::strcmp(arg, "--") == 0) {
      onlyFiles = true;
      ++i;
    } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
      std::fputs(buildHelpText, stdout);
      return 0;
    } else if (std::strcmp(arg, "-f") == 0 || std::strcmp(arg, "--force") == 0) {
      request.force = true;
      ++i;
    } else if (std::strcmp(arg, "--remove-after-run") == 0) {
      removeAfterRun = true;
      ++i;
    } else if (std::strcmp(arg, "--password-stdin") == 0) {
      passwordStdin = true;
      ++i;
    } else if (std::strncmp(arg, "--password", 10) == 0 && std::strcmp(arg, "--password-env") != 0 &&
               std::strncmp(arg, "--password-env=", 15) != 0) {
      return usageError("%s: the password is never taken from the command line; use --password-stdin or "
                        "--password-env NAME",
                        arg);
    } else if (takeOption(argc, argv, &i, "-o", &value) || takeOption(argc, argv, &i, "--output", &value)) {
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
      if (taken != 1) return usageError("%s", refused.c_str());
    } else {
      return usageError("unknown option '%s'", arg);
    }
  }
  if (passwordStdin && passwordEnv) return usageError("give the password one way only%s", nullptr);
  if (!applySourceDateEpoch(request))
    return usageError("SOURCE_DATE_EPOCH must be a decimal number of seconds since 1970, not '%s'",
                      std::getenv("SOURCE_DATE_EPOCH"));

  // One argument naming a .tlh file is a job; anything else is files.
  std::string storedPassword;
  if (positional.size() == 1 && endsWithTlh(positional[0]) && !onlyFiles) {
    jobNamed = true;
    if (!readJob(positional[0], request, &storedPassword)) return 1;
  } else {
    request.files = positional;
  }
  if (!output.empty()) request.output = output;
  if (request.output.empty()) return usageError("no package given (-o PACKAGE.exe)%s", nullptr);
#ifndef _WIN32
  if (jobNamed && output.empty() && looksLikeWindowsPath(request.output))
    return usageError("the job names the Windows path '%s' as its package; give -o PACKAGE.exe", request.output.c_str());
#endif
  if (request.files.empty()) return usageError(jobNamed ? "the job lists no files%s" : "no files given%s", nullptr);
  orderFiles(request.files, request.order);

  PackageJob& job = request.job;
  if (caption && !setField(job.caption, sizeof job.caption, caption))
    return usageError("--caption is longer than 127 characters%s", nullptr);
  if (info && !setField(job.infoText, sizeof job.infoText, info))
    return usageError("--info is longer than 255 characters%s", nullptr);
  if (extractTo && !setField(job.extractPath, sizeof job.extractPath, extractTo))
    return usageError("--extract-to is longer than 259 characters%s", nullptr);
  if (run && !setField(job.command, sizeof job.command, run))
    return usageError("--run is longer than 259 characters%s", nullptr);
  if (removeAfterRun) job.removeAfterRun = 1;
  if (job.removeAfterRun && !job.command[0])
    return usageError("--remove-after-run needs a command to run (--run)%s", nullptr);

  if (passwordStdin || passwordEnv) {
    request.encrypt = true;
    if (passwordStdin && !readPasswordLine(&request.password)) {
      std::fprintf(stderr, "tolvex-cli build: cannot read the password from standard input\n");
      return 1;
    }
    if (passwordEnv) {
      const char* text = std::getenv(passwordEnv);
      if (!text) {
        std::fprintf(stderr, "tolvex-cli build: the environment variable '%s' is not set\n", passwordEnv);
        return 1;
      }
      request.password = text;
    }
  } else if (request.encrypt) {
    if (storedPassword.empty())
      return usageError("the job asks for encryption: give the password with --password-stdin or "
                        "--password-env NAME%s",
                        nullptr);
    request.password = storedPassword;
  }
  if (request.encrypt && !acceptablePassword(request.password)) return 1;
  job.encrypt = request.encrypt ? 1 : 0;
  int code = finishResourceOptions(&request.resources, &refused);
  return code == 2 ? usageError("%s", refused.c_str()) : code;
}
