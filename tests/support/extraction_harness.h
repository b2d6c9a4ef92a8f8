// Helpers of the native end-to-end tests of extraction: scratch folders,
// whole files, folder trees as maps, programs run through the shell (the
// Windows ones under Wine), and packages assembled from a cabinet around
// the real extractor, encrypted with the portable RC4 when asked.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "package/package_assembly.h"
#include "package/package_config.h"
#include "unpack/package_key.h"

namespace harness {

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string scratchFolder(const char* tag) {
  std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/" + tag + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

inline void removeTree(const std::string& folder) {
  std::system(("chmod -R u+w " + quote(folder) + " 2>/dev/null; rm -rf " + quote(folder)).c_str());
}

inline std::string readFile(const std::string& path) {
  std::string data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, got);
  std::fclose(f);
  return data;
}

inline bool writeFile(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

inline void makeFolders(const std::string& path) { std::system(("mkdir -p " + quote(path)).c_str()); }

// Everything below `folder` by relative path: a file's content, "<folder>"
// or "<link to TARGET>".
inline std::map<std::string, std::string> tree(const std::string& folder, const std::string& prefix = "") {
  std::map<std::string, std::string> found;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return found;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name, relative = prefix + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
      found[relative] = "<link to " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0) + ">";
    } else if (S_ISDIR(st.st_mode)) {
      found[relative] = "<folder>";
      std::map<std::string, std::string> inner = tree(path, relative + "/");
      found.insert(inner.begin(), inner.end());
    } else {
      found[relative] = readFile(path);
    }
  }
  closedir(dir);
  return found;
}

struct Outcome {
  int code;
  std::string output;
};

// Runs a shell command line, its standard output and error together.
inline Outcome run(const std::string& line) {
  std::string command = "(" + line + ") 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  Outcome result{-1, ""};
  if (!pipe) return result;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, got);
  int status = pclose(pipe);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A Unix path as Wine's drive Z: names it.
inline std::string windowsPath(const std::string& path) {
  std::string w = "Z:" + path;
  for (char& c : w) {
    if (c == '/') c = '\\';
  }
  return w;
}

// Writes a package of `cabinet` (encrypted when `password` is not empty)
// around the extractor of the Windows build.
inline bool writePackage(const std::string& path, std::string cabinet, const std::string& password,
                         uint32_t totalSize, const char* extractor = TOLVEX_EXTRACTOR_BIN) {
  std::string resource = readFile(extractor);
  if (resource.size() != extractorResourceSize) return false;
  PackageJob job{};
  std::snprintf(job.caption, sizeof job.caption, "Extraction test");
  if (!password.empty()) {
    job.encrypt = 1;
    Rc4 rc4;
    packageCipherInit(&rc4, password.data(), password.size());
    rc4Crypt(&rc4, reinterpret_cast<uint8_t*>(&cabinet[0]), cabinet.size());
  }
  struct Source {
    const std::string* data;
    size_t at;
  } source{&cabinet, 0};
  std::string package;
  std::vector<uint8_t> buffer(extractorResourceSize);
  auto read = [](void* context, void* out, uint32_t count) -> long {
    Source* s = static_cast<Source*>(context);
    size_t n = s->data->size() - s->at < count ? s->data->size() - s->at : count;
    std::memcpy(out, s->data->data() + s->at, n);
    s->at += n;
    return static_cast<long>(n);
  };
  auto write = [](void* context, const void* data, uint32_t count) -> int {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), count);
    return 1;
  };
  if (assemblePackage(reinterpret_cast<const uint8_t*>(resource.data()), job, totalSize, 1, read, &source, write,
                      &package, buffer.data()) == 0)
    return false;
  return writeFile(path, package);
}

// tolvex-cli extract natively, the password (if any) from the environment.
inline Outcome cliExtract(const std::string& package, const std::string& folder, const std::string& password = "") {
  std::string line = std::string(TOLVEX_CLI) + " extract " + quote(package) + " -d " + quote(folder);
  if (!password.empty())
    line = "TOLVEX_TEST_PASSWORD=" + quote(password) + " " + line + " --password-env TOLVEX_TEST_PASSWORD";
  return run(line);
}

#ifdef TOLVEX_WIN_CLI
// tolvex-cli.exe extract under Wine, the password (if any) from the environment.
inline Outcome winCliExtract(const std::string& package, const std::string& folder, const std::string& password = "") {
  std::string line = std::string(TOLVEX_WINE_RUN) + " " + quote(TOLVEX_WIN_CLI) + " extract " +
                     quote(windowsPath(package)) + " -d " + quote(windowsPath(folder));
  if (!password.empty())
    line = "TOLVEX_TEST_PASSWORD=" + quote(password) + " " + line + " --password-env TOLVEX_TEST_PASSWORD";
  return run(line);
}
#endif

// The package under Wine, quiet, into `folder`.
inline Outcome packageExtract(const std::string& package, const std::string& folder, const std::string& password = "") {
  std::string line = std::string(TOLVEX_WINE_RUN) + " " + quote(package) + " /Q " + quote("/D:" + windowsPath(folder));
  if (!password.empty()) line = "TOLVEX_PASSWORD=" + quote(password) + " " + line;
  return run(line);
}

}  // namespace harness
