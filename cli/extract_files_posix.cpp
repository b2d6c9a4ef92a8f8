// The extraction's file operations over POSIX descriptors: every path
// below the target is walked from the target's descriptor with openat and
// O_NOFOLLOW, part files are made with O_CREAT | O_EXCL | O_NOFOLLOW, and
// times and modes are set with futimens and fchmod on the open file.
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "cli/extract_files.h"
#include "unpack/commit_journal.h"

// A descriptor of -1 means that nothing is open. At most one part file and one journal are open at
// a time, and the destructor closes what is left.
struct TargetFolder::State {
  std::string root;                  // as the user named it
  std::vector<std::string> created;  // folders open() made, outermost first
  int rootFd = -1;
  int fileFd = -1;
  int journalFd = -1;
  // Kept for the messages of write and finish, which are given no name.
  std::string fileShown;
  uint32_t counter = 0;
  uint32_t salt = 0;
};

namespace {

std::string withError(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// Cuts at the last slash: "sub/a.txt" gives "sub" and "a.txt", while "keep.txt" gives "" and
// "keep.txt". The methods below open the folder part with openFolder and then act on the leaf
// alone.
void split(const std::string& relative, std::string* folder, std::string* leaf) {
  size_t cut = relative.rfind('/');
  *folder = cut == std::string::npos ? std::string() : relative.substr(0, cut);
  *leaf = cut == std::string::npos ? relative : relative.substr(cut + 1);
}

}  // namespace

TargetFolder::TargetFolder() : state_(new State) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // Process id and clock make two runs likely to start at different stems. Nothing relies on that,
  // as createPart checks each name and creates it exclusively.
  state_->salt = static_cast<uint32_t>(getpid()) * 2654435761u ^ static_cast<uint32_t>(now.tv_nsec);
}

TargetFolder::~TargetFolder() {
  abandon();
  // Closing drops the lock but leaves the journal on disk, so an extraction that ended without
  // removeJournal can still be recovered.
  if (state_->journalFd >= 0) close(state_->journalFd);
  if (state_->rootFd >= 0) close(state_->rootFd);
}

bool TargetFolder::open(const std::string& path, std::string* problem) {
  std::string root = path;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  state_->root = root;
  std::vector<std::string> missing;
  // Climbs from the target to the first path that exists, noting the missing ones. With only "a"
  // present, "a/b/c" collects "a/b/c" and then "a/b", and the loop after it creates them in the
  // opposite order.
  for (std::string p = root; !p.empty();) {
    struct stat st;
    if (lstat(p.c_str(), &st) == 0 || errno != ENOENT) break;
    missing.push_back(p);
    size_t cut = p.rfind('/');
    if (cut == std::string::npos) break;
    // The parent of "/x" is "/", not an empty string, so a cut at 0 keeps one character.
    p = p.substr(0, cut == 0 ? 1 : cut);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) {
      *problem = withError("cannot create " + *it, errno);
      return false;
    }
    state_->created.push_back(*it);
  }
  // Later operations on relative paths start from this descriptor, so they stay in this folder
  // even if its path comes to mean another one. O_DIRECTORY makes a plain file at that path fail
  // here.
  state_->rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (state_->rootFd < 0) {
    *problem = withError("cannot open the folder " + root, errno);
    return false;
  }
  return true;
}

void TargetFolder::removeCreatedRoot() {
  if (state_->rootFd >= 0) close(state_->rootFd);
  state_->rootFd = -1;
  // Innermost first, and rmdir refuses a folder that is not empty, so anything that has content
  // stays.
  for (auto it = state_->created.rbegin(); it != state_->created.rend(); ++it) rmdir(it->c_str());
  state_->created.clear();
}

namespace {

// The descriptor of folder `relative` below `rootFd` (a duplicate of it for
// ""), reached one part at a time without following a link; -1 with errno
// set (ELOOP for a part that is a link) on failure.
int openFolder(int rootFd, const std::string& relative) {
  // The duplicate means the caller owns the result and must close it in every case, even for "",
  // without losing rootFd.
  int fd = fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
  size_t start = 0;
  while (fd >= 0 && start < relative.size()) {
    // For "sub/deep" the first pass opens "sub" and moves start to 4; the second opens "deep"
    // below it and moves start to 9, past the end.
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(start, end - start);
    int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = errno;
    if (next < 0) {
      struct stat st;
      // With O_DIRECTORY a link may be reported as ENOTDIR, so a failed part is looked at again
      // and a link turned into ELOOP, which the callers test for.
      if (fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) error = ELOOP;
    }
    close(fd);
    // close may change errno, so the saved value is put back for the caller.
    errno = error;
    fd = next;
    start = end + 1;
  }
  return fd;
}

std::string folderProblem(const TargetFolder& target, const std::string& folder, int error) {
  if (error == ELOOP) return "refused: " + target.shown(folder) + " is a symbolic link";
  return withError("cannot open the folder " + target.shown(folder), error);
}

// renameat that never replaces what is at `to`.
int renameNoReplace(int fd, const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(fd, from, fd, to, RENAME_NOREPLACE) == 0) return 0;
  // Only these two errors mean that the flag is not supported. Others, such as EEXIST for an
  // occupied name, are the final answer and must not reach the plain renameat below, which would
  // replace the entry.
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // A file system without the flag: look first (the window is only as
  // wide as the two calls).
  struct stat st;
  if (fstatat(fd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // The same error the flag would give, so callers see one result for an occupied name either
    // way.
    errno = EEXIST;
    return -1;
  }
  return renameat(fd, from, fd, to);
}

}  // namespace

bool TargetFolder::checkNoLink(const std::string& relative, std::string* problem) {
  std::string folder, leaf;
  split(relative, &folder, &leaf);
  int fd = openFolder(state_->rootFd, folder);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  // openFolder has already turned a link into ELOOP, so ENOTDIR here does mean something other
  // than a folder.
  if (errno == ENOENT || errno == ENOTDIR) return true;  // nothing there yet, or a file in the way: found later
  *problem = folderProblem(*this, folder, errno);
  return false;
}

bool TargetFolder::makeFolder(const std::string& relative, bool* made, std::string* problem) {
  std::string folder, leaf;
  split(relative, &folder, &leaf);
  *made = false;
  int fd = openFolder(state_->rootFd, folder);
  if (fd < 0) {
    *problem = folderProblem(*this, folder, errno);
    return false;
  }
  // An existing entry is no error yet: the check below accepts it if it is a real folder, and then
  // *made stays false so that the caller does not take it for its own.
  if (mkdirat(fd, leaf.c_str(), 0777) == 0) {
    *made = true;
  } else if (errno != EEXIST) {
    *problem = withError("cannot create " + shown(relative), errno);
    close(fd);
    return false;
  }
  struct stat st;
  bool ok = fstatat(fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  int error = errno;
  close(fd);
  if (!ok) {
    *problem = withError("cannot create " + shown(relative), error);
  } else if (S_ISLNK(st.st_mode)) {
    *problem = "refused: " + shown(relative) + " is a symbolic link";
    ok = false;
  } else if (!S_ISDIR(st.st_mode)) {
    *problem = "cannot create the folder " + shown(relative) + ": a file of that name is in the way";
    ok = false;
  }
  return ok;
}

bool TargetFolder::createPart(const std::string& folder, const std::function<bool(const std::string& stem)>& note,
                              std::string* name, std::string* problem) {
  // Only one part can be open, so a file left from an earlier call is closed first.
  abandon();
  int fd = openFolder(state_->rootFd, folder);
  if (fd < 0) {
    *problem = folderProblem(*this, folder, errno);
    return false;
  }
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char stem[16], leaf[32], aside[32];
    // The multiplier is odd, so different counter values give different stems until the 32-bit
    // counter wraps; it also spreads consecutive values apart.
    uint32_t value = (state_->salt + ++state_->counter) * 2654435761u;
    std::snprintf(stem, sizeof stem, "%08x", value);
    std::snprintf(leaf, sizeof leaf, "%s%s", stem, journalPartSuffix);
    std::snprintf(aside, sizeof aside, "%s%s", stem, journalAsideSuffix);
    struct stat st;
    // The set-aside name must be free too, since the commit will later rename the user's old file
    // to it and that rename refuses an occupied name.
    if (fstatat(fd, aside, &st, AT_SYMLINK_NOFOLLOW) == 0 || fstatat(fd, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    // The stem is told before the file exists, so a journal written by `note` has no gap. When
    // `note` returns false this method adds no message of its own.
    if (!note(stem)) {
      close(fd);
      return false;
    }
    int file = openat(fd, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file >= 0) {
      close(fd);
      state_->fileFd = file;
      *name = leaf;
      state_->fileShown = shown(joinRelative(folder, leaf));
      return true;
    }
    // Another process took the name after the check above, so a new stem is tried; `note` can
    // therefore be called more than once for one part.
    if (errno != EEXIST) break;
  }
  *problem = withError("cannot create a file in " + shown(folder), errno);
  close(fd);
  return false;
}

namespace {

// Writes all `length` bytes; 0, or the error (ENOSPC for a write that put nothing).
int writeAll(int fd, const void* data, size_t length) {
  const char* at = static_cast<const char*>(data);
  while (length > 0) {
    // A write may take only some of the bytes: if 4 of 10 go out, the next pass continues at the
    // fifth with 6 left. An interrupted call is simply repeated.
    ssize_t put = ::write(fd, at, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return put < 0 ? errno : ENOSPC;
    at += put;
    length -= static_cast<size_t>(put);
  }
  return 0;
}

}  // namespace

bool TargetFolder::write(const uint8_t* data, uint32_t length, std::string* problem) {
  int error = writeAll(state_->fileFd, data, length);
  if (error) *problem = withError("cannot write " + state_->fileShown, error);
  return error == 0;
}

bool TargetFolder::finish(uint16_t date, uint16_t time, uint16_t attributes, std::string* problem) {
  // Taken out of the state first, so that a later abandon cannot close the same descriptor number
  // again, whatever happens below.
  int fd = state_->fileFd;
  state_->fileFd = -1;
  // The stored date and time are local time.
  std::tm when{};
  // The date packs years since 1980, month and day, while tm counts years from 1900 and months
  // from 0. So 0x5A21 gives tm_year 125, tm_mon 0 and tm_mday 1.
  when.tm_year = 80 + (date >> 9);
  when.tm_mon = ((date >> 5) & 15) - 1;
  when.tm_mday = date & 31;
  when.tm_hour = time >> 11;
  when.tm_min = (time >> 5) & 63;
  // Seconds are stored in steps of two: a time of 0x6C2F is 13:33:30.
  when.tm_sec = (time & 31) * 2;
  // Leaves it to mktime to decide whether daylight saving time applied at that moment.
  when.tm_isdst = -1;
  std::time_t stamp = std::mktime(&when);
  // A date that mktime cannot convert is not an error; the file just keeps the time at which it
  // was written.
  if (stamp != static_cast<std::time_t>(-1)) {
    struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
    futimens(fd, times);
  }
  struct stat st;
  // Clears the write bits and keeps the rest, so 0644 becomes 0444.
  if ((attributes & 0x01) && fstat(fd, &st) == 0) fchmod(fd, st.st_mode & 07555);
  // Some file systems report a failed write only at close, so its result decides whether the part
  // counts as written.
  if (close(fd) != 0) {
    *problem = withError("cannot write " + state_->fileShown, errno);
    return false;
  }
  return true;
}

// May be called with no file open. The part file itself stays on disk for discardExtraction to
// remove.
void TargetFolder::abandon() {
  if (state_->fileFd >= 0) close(state_->fileFd);
  state_->fileFd = -1;
}

EntryKind TargetFolder::kind(const std::string& relative) {
  std::string folder, leaf;
  split(relative, &folder, &leaf);
  int fd = openFolder(state_->rootFd, folder);
  // A link on the way counts as a link at the end. Other failures read as missing, but a later
  // rename onto the name still refuses an entry that is there.
  if (fd < 0) return errno == ELOOP ? entryLink : entryMissing;
  struct stat st;
  int found = fstatat(fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW);
  close(fd);
  if (found != 0) return entryMissing;
  if (S_ISREG(st.st_mode)) return entryFile;
  if (S_ISDIR(st.st_mode)) return entryFolder;
  if (S_ISLNK(st.st_mode)) return entryLink;
  return entryOther;
}

bool TargetFolder::rename(const std::string& folder, const std::string& from, const std::string& to,
                          std::string* problem) {
  int fd = openFolder(state_->rootFd, folder);
  if (fd < 0) {
    *problem = folderProblem(*this, folder, errno);
    return false;
  }
  bool ok = renameNoReplace(fd, from.c_str(), to.c_str()) == 0;
  // Saved before close, which may overwrite errno.
  int error = errno;
  close(fd);
  if (!ok) {
    *problem = withError(
        "cannot rename " + shown(joinRelative(folder, from)) + " to " + shown(joinRelative(folder, to)), error);
  }
  return ok;
}

bool TargetFolder::remove(const std::string& relative) {
  std::string folder, leaf;
  split(relative, &folder, &leaf);
  int fd = openFolder(state_->rootFd, folder);
  if (fd < 0) return false;
  // Without AT_REMOVEDIR this refuses folders. It takes a link itself, not what it points to, and
  // a read-only file is no obstacle because the folder's permissions decide.
  bool ok = unlinkat(fd, leaf.c_str(), 0) == 0;
  close(fd);
  return ok;
}

bool TargetFolder::removeFolder(const std::string& relative) {
  std::string folder, leaf;
  split(relative, &folder, &leaf);
  int fd = openFolder(state_->rootFd, folder);
  if (fd < 0) return false;
  bool ok = unlinkat(fd, leaf.c_str(), AT_REMOVEDIR) == 0;
  close(fd);
  return ok;
}

std::string TargetFolder::shown(const std::string& relative) const {
  if (relative.empty()) return state_->root;
  // A root of "/" already ends in the separator, so adding another would show "//name".
  return state_->root == "/" ? "/" + relative : state_->root + "/" + relative;
}

bool TargetFolder::createJournal(std::string* problem) {
  // O_EXCL fails with EEXIST when a journal is already there, which is why recoverTarget has to
  // run first.
  int fd = openat(state_->rootFd, journalName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
    state_->journalFd = fd;
    return true;
  }
  int error = errno;
  if (fd >= 0) close(fd);
  *problem = withError("cannot create the journal " + shown(journalName), error);
  return false;
}

bool TargetFolder::appendJournal(const std::string& text, bool flush, std::string* problem) {
  int error = writeAll(state_->journalFd, text.data(), text.size());
  // fsync covers the whole file, so flushing the commit line also brings the earlier unflushed
  // lines to disk.
  if (!error && flush && fsync(state_->journalFd) != 0) error = errno;
  if (error) *problem = withError("cannot write the journal " + shown(journalName), error);
  return error == 0;
}

JournalPresence TargetFolder::readJournal(std::string* text, std::string* problem) {
  // O_NONBLOCK keeps the open from waiting on a special file of this name; the S_ISREG test then
  // refuses it.
  int fd = openat(state_->rootFd, journalName, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) return journalAbsent;
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *problem = "refused: " + shown(journalName) + " is not a journal of an extraction (a link, or no file)";
    if (fd >= 0) close(fd);
    return journalUnreadable;
  }
  // The system drops the lock when its process ends, so a killed extraction's journal can be
  // locked here while that of a running one cannot.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *problem = "another extraction into " + shown("") + " is running";
    close(fd);
    return journalUnreadable;
  }
  text->clear();
  // The loop stops once the text has reached 1 GiB, which keeps its size within the uint32_t that
  // recoverTarget passes on.
  char chunk[65536];
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0 && text->size() < (1u << 30)) text->append(chunk, got);
  if (got < 0) {
    *problem = withError("cannot read " + shown(journalName), errno);
    close(fd);
    return journalUnreadable;
  }
  // Stays open, and so locked, until removeJournal or the destructor closes it.
  state_->journalFd = fd;
  return journalPresent;
}

void TargetFolder::removeJournal() {
  // Without a journal made or taken by this object nothing is deleted, so the journal of another
  // extraction is left alone.
  if (state_->journalFd < 0) return;
  // Deleted while the lock is still held, so no other extraction can take the journal between the
  // two calls.
  unlinkat(state_->rootFd, journalName, 0);
  close(state_->journalFd);
  state_->journalFd = -1;
}
