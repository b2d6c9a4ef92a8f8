// tolvex-cli extract PKG -d DIR: writes the package's files below DIR with
// their dates and read-only state. It never runs the package's command.
// Names that would leave DIR are refused before anything is written; on a
// failure everything written so far is removed again.
#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/package_input.h"
#include "cli/verbs.h"
#include "unpack/cabinet_extract.h"
#include "unpack/safe_name.h"
#include "unpack/unpacked_size.h"

namespace fs = std::filesystem;

namespace {

void usage(FILE* out) {
  std::fprintf(out,
               "usage: tolvex-cli extract PKG -d DIR [--password-stdin | --password-env NAME]\n"
               "Writes the package's files below DIR (created when missing). The package's\n"
               "command is never run.\n"
               "PKG may also be a plain cabinet file.\n");
}

// Files are written under a part name and take their own names only once
// every file is written, so that a failed extraction never destroys a file
// that was there before.
const char partSuffix[] = "~tolvex-part";

struct Writer {
  fs::path root;
  std::vector<fs::path> written;   // files (part names) and folders, in the order they were made
  std::vector<fs::path> parts;     // the part files, in order
  std::FILE* file = nullptr;
  fs::path current;
  std::string problem;
};

// The cabinet name as a path below the root ('\' separates folders).
fs::path below(const fs::path& root, const char* name) {
  std::string relative = name;
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  return root / fs::u8path(relative);
}

bool makeFolders(Writer* w, const fs::path& folder) {
  std::vector<fs::path> missing;
  for (fs::path p = folder; !p.empty() && !fs::exists(p); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    std::error_code error;
    if (!fs::create_directory(*it, error) && error) {
      w->problem = "cannot create " + it->string() + ": " + error.message();
      return false;
    }
    w->written.push_back(*it);
  }
  return true;
}

int beginFile(void* context, uint32_t, const CabinetFile& file) {
  Writer* w = static_cast<Writer*>(context);
  w->current = below(w->root, file.name);
  if (!makeFolders(w, w->current.parent_path())) return 1;
  w->current += partSuffix;
  std::error_code ignored;
  fs::permissions(w->current, fs::perms::owner_write, fs::perm_options::add, ignored);
  w->file = std::fopen(w->current.string().c_str(), "wb");
  if (!w->file) {
    w->problem = "cannot create " + w->current.string() + ": " + std::strerror(errno);
    return 1;
  }
  w->written.push_back(w->current);
  w->parts.push_back(w->current);
  return 0;
}

int writeFile(void* context, const uint8_t* data, uint32_t length) {
  Writer* w = static_cast<Writer*>(context);
  if (std::fwrite(data, 1, length, w->file) != length) {
    w->problem = "cannot write " + w->current.string() + ": " + std::strerror(errno);
    return 1;
  }
  return 0;
}

int endFile(void* context, uint32_t, const CabinetFile& file) {
  Writer* w = static_cast<Writer*>(context);
  int closed = std::fclose(w->file);
  w->file = nullptr;
  if (closed != 0) {
    w->problem = "cannot write " + w->current.string() + ": " + std::strerror(errno);
    return 1;
  }
  // The stored date and time are local time.
  std::tm when{};
  when.tm_year = 80 + (file.date >> 9);
  when.tm_mon = ((file.date >> 5) & 15) - 1;
  when.tm_mday = file.date & 31;
  when.tm_hour = file.time >> 11;
  when.tm_min = (file.time >> 5) & 63;
  when.tm_sec = (file.time & 31) * 2;
  when.tm_isdst = -1;
  std::time_t stamp = std::mktime(&when);
  if (stamp != static_cast<std::time_t>(-1)) {
    struct utimbuf times = {stamp, stamp};
    utime(w->current.string().c_str(), &times);
  }
  if (file.attributes & cabFileReadOnly) {
    std::error_code ignored;
    fs::permissions(w->current, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ignored);
  }
  return 0;
}

// Gives every part file its own name, replacing what is there.
bool commitParts(Writer* w) {
  for (fs::path& part : w->parts) {
    std::string name = part.string();
    fs::path final = fs::path(name.substr(0, name.size() - (sizeof partSuffix - 1)));
    std::error_code error;
    if (!fs::exists(part, error)) continue;  // a name listed twice: committed by its first entry
    fs::permissions(final, fs::perms::owner_write, fs::perm_options::add, error);
    fs::rename(part, final, error);
    if (error) {
      fs::remove(final, error);
      fs::rename(part, final, error);
    }
    if (error) {
      w->problem = "cannot rename " + part.string() + " to " + final.string() + ": " + error.message();
      return false;
    }
    for (fs::path& item : w->written) {
      if (item == part) item = final;
    }
  }
  return true;
}

void removeWritten(Writer* w) {
  for (auto it = w->written.rbegin(); it != w->written.rend(); ++it) {
    std::error_code ignored;
    fs::permissions(*it, fs::perms::owner_write, fs::perm_options::add, ignored);
    fs::remove(*it, ignored);
  }
}

}  // namespace

int runExtractVerb(int argc, char** argv) {
  const char* path = nullptr;
  const char* folder = nullptr;
  PasswordOption password;
  int parsed = parsePackageArguments(argc, argv, "extract", usage, &path, &password, &folder);
  if (parsed >= 0) return parsed;
  PackageInput input;
  if (!openPackageInput(path, &input)) return verbFailed;
  if (input.status != packageOk) {
    std::fprintf(stderr, "tolvex-cli extract: %s: %s\n", path, packageStatusText(input.status));
    return verbFailed;
  }
  int code = openPackageCabinetFor(&input, password, "extract");
  if (code == verbOk) code = openFollowers(&input, path, "extract");
  if (code != verbOk) return code;
  std::vector<const Cabinet*> cabinets = {&input.cabinet};
  for (const Cabinet& follower : input.followers) cabinets.push_back(&follower);
  for (const Cabinet* cabinet : cabinets) {
    for (uint32_t i = 0; i < cabinet->header.fileCount; ++i) {
      std::string name = cabinet->files[i].name;
      bool reserved = name.size() >= sizeof partSuffix - 1 &&
                      name.compare(name.size() - (sizeof partSuffix - 1), std::string::npos, partSuffix) == 0;
      if (!isSafeName(cabinet->files[i].name) || reserved) {
        std::fprintf(stderr, "tolvex-cli extract: refused: the name \"%s\" would leave the target folder\n",
                     cabinet->files[i].name);
        return verbFailed;
      }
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
  writer.root = fs::u8path(folder);
  if (!makeFolders(&writer, writer.root)) {
    std::fprintf(stderr, "tolvex-cli extract: %s\n", writer.problem.c_str());
    return verbFailed;
  }
  CabinetSink sink{&writer, beginFile, writeFile, endFile, nullptr};
  CabinetStatus status = extractInput(&input, sink);
  if (writer.file) std::fclose(writer.file);
  if (status == cabOk && !commitParts(&writer)) status = cabSinkFailed;
  if (status != cabOk) {
    std::fprintf(stderr, "tolvex-cli extract: %s\n",
                 status == cabSinkFailed ? writer.problem.c_str() : cabinetStatusText(status));
    removeWritten(&writer);
    return verbFailed;
  }
  std::printf("%s: files written to %s\n", path, folder);
  return verbOk;
}
