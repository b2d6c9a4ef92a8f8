// The list of staged files, and the only ways to make, remove and rename
// one: each under the list's lock, so that a file is never on disk without
// being listed.
#include "cli/staged_files.h"

#include <mutex>
#include <set>

#include "cli/file_callbacks.h"

namespace {

// Fresh names are random enough that a clash means someone planted files;
// a few tries get past a planted one, no more.
constexpr int freshNameAttempts = 16;

std::mutex& listLock() {
  static std::mutex lock;
  return lock;
}

std::set<std::string>& stagedList() {
  static std::set<std::string> list;
  return list;
}

}  // namespace

CabinetHandle createStagedFileAt(const char* path, int* detail) {
  std::lock_guard<std::mutex> hold(listLock());
  bool exists = false;
  CabinetHandle handle = cliCreateNew(path, true, detail, &exists);
  if (handle != -1) stagedList().insert(path);
  return handle;
}

CabinetHandle createStagedFileIn(const std::string& folder, bool privateFile, std::string* path, int* detail) {
  std::vector<char> name(folder.size() + 64);
  for (int attempt = 0; attempt < freshNameAttempts; ++attempt) {
    std::lock_guard<std::mutex> hold(listLock());
    if (!cliTempNameIn(folder.c_str(), name.data(), static_cast<int>(name.size()))) break;
    bool exists = false;
    CabinetHandle handle = cliCreateNew(name.data(), privateFile, detail, &exists);
    if (handle != -1) {
      *path = name.data();
      stagedList().insert(*path);
      return handle;
    }
    if (!exists) return -1;
  }
  return -1;
}

bool isStagedFile(const char* path) {
  std::lock_guard<std::mutex> hold(listLock());
  return stagedList().count(path) != 0;
}

bool removeStagedFile(const char* path, int* detail) {
  std::lock_guard<std::mutex> hold(listLock());
  auto entry = stagedList().find(path);
  if (entry == stagedList().end()) {
    *detail = 0;
    return false;
  }
  bool removed = cliDeleteFn(path, detail, nullptr) == 0;
  stagedList().erase(entry);
  return removed;
}

bool renameStagedFiles(const std::vector<StagedMove>& moves, size_t* failed, int* detail) {
  std::lock_guard<std::mutex> hold(listLock());
  for (size_t i = 0; i < moves.size(); ++i) {
    auto entry = stagedList().find(moves[i].from);
    if (entry == stagedList().end() || !cliRename(moves[i].from.c_str(), moves[i].to.c_str(), detail)) {
      if (entry == stagedList().end()) *detail = 0;
      *failed = i;
      return false;
    }
    stagedList().erase(entry);
  }
  return true;
}

void removeAllStagedFilesAndHold() {
  listLock().lock();
  for (const std::string& path : stagedList()) {
    int ignored = 0;
    cliDeleteFn(path.c_str(), &ignored, nullptr);
  }
  stagedList().clear();
}
