// The writer's file callbacks over POSIX file descriptors.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/file_callbacks.h"
#include "cli/regular_file.h"

namespace {

// Carries the cabinet writer's file callbacks and the CLI's own file checks over POSIX
// descriptors, passed around as CabinetHandle values. A failing callback leaves errno in *detail,
// which cliErrorText turns into words; cliWriteFn shows failure as a short count, the other handle
// calls as -1. Handles from the open and create functions stay open until the caller passes them
// to cliCloseFn. cliOpenRegularIn checks where a link leads, then leaves the opening to
// cliOpenRegular, which yields a FILE instead of a handle.
uint16_t dosDate(const struct tm& t) {
  return static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}
// Hours sit from bit 11, minutes from bit 5, and seconds are halved to fit five bits: 13:45:31
// gives 26624 + 1440 + 15 = 28079, which reads back as 13:45:30.
uint16_t dosTime(const struct tm& t) {
  return static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

}  // namespace

CabinetHandle cliOpenFn(const char* path, int flags, int, int* detail, void*) {
  // Even an existing file is opened for both reading and writing, so it needs both permissions.
  // O_CLOEXEC keeps the descriptor out of programs started later.
  int mode = O_RDWR | O_CLOEXEC;
  if (flags & openCreate) mode |= O_CREAT;
  if (flags & openTruncate) mode |= O_TRUNC;
  if (flags & openExclusive) mode |= O_EXCL;
  // A file the writer creates or empties is never reached through a link.
  if (flags & (openCreate | openTruncate)) mode |= O_NOFOLLOW;
  // Staging files (created exclusively) hold the user's data in the shared
  // temporary folder: only the owner may read them.
  mode_t permission = (flags & openExclusive) ? 0600 : 0666;
  int fd = open(path, mode, permission);
  if (fd < 0) {
    *detail = errno;
    return -1;
  }
  return fd;
}

// Repeats short reads until `count` bytes are in, so a smaller result means the end of the file.
// An error after some bytes still returns -1.
int cliReadFn(CabinetHandle handle, void* buffer, uint32_t count, int* detail, void*) {
  uint32_t done = 0;
  while (done < count) {
    ssize_t got = read(static_cast<int>(handle), static_cast<char*>(buffer) + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *detail = errno;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<uint32_t>(got);
  }
  return static_cast<int>(done);
}

int cliWriteFn(CabinetHandle handle, const void* buffer, uint32_t count, int* detail, void*) {
  uint32_t done = 0;
  while (done < count) {
    ssize_t put = write(static_cast<int>(handle), static_cast<const char*>(buffer) + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno and would repeat forever, so it ends the loop as a
    // full disk. The count returned is then below `count`.
    if (put <= 0) {
      *detail = put < 0 ? errno : ENOSPC;
      return static_cast<int>(done);
    }
    done += static_cast<uint32_t>(put);
  }
  return static_cast<int>(done);
}

int cliCloseFn(CabinetHandle handle, int* detail, void*) {
  if (close(static_cast<int>(handle)) != 0) {
    *detail = errno;
    return -1;
  }
  return 0;
}

int64_t cliSeekFn(CabinetHandle handle, int64_t distance, int origin, int* detail, void*) {
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  off_t at = lseek(static_cast<int>(handle), static_cast<off_t>(distance), whence);
  if (at < 0) {
    *detail = errno;
    return -1;
  }
  return static_cast<int64_t>(at);
}

int cliDeleteFn(const char* path, int* detail, void*) {
  if (unlink(path) != 0) {
    *detail = errno;
    return -1;
  }
  return 0;
}

// Only composes a name and creates nothing; the later open has to be exclusive to notice a name
// already taken.
int cliTempNameIn(const char* folder, char* buffer, int size) {
  static unsigned counter = 0;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // The counter separates names made by one process even within the same clock reading, and the
  // process id separates processes.
  unsigned salt = static_cast<unsigned>(now.tv_nsec) ^ (++counter * 2654435761u);
  int n = std::snprintf(buffer, static_cast<size_t>(size), "%stolvex-%ld-%u-%08x.tmp", folder,
                        static_cast<long>(getpid()), counter, salt);
  // snprintf returns the length the whole name needs, so n == size already means the last
  // character was cut off.
  return n > 0 && n < size;
}

int cliTempNameFn(char* buffer, int size, void*) {
  // An empty TMPDIR counts as unset, which also keeps back() from being called on an empty string.
  std::string folder = std::getenv("TMPDIR") && *std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  if (folder.back() != '/') folder += '/';
  return cliTempNameIn(folder.c_str(), buffer, size);
}

CabinetHandle cliOpenInfoFn(const char* path, uint16_t* date, uint16_t* time, uint16_t* attributes, int* detail,
                            void*) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *detail = errno;
    return -1;
  }
  // Zeroed because the mode is read even when fstat fails: mode 0 is no directory, so errno is
  // reported.
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *detail = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    return -1;
  }
  struct tm local;
  time_t mtime = st.st_mtime;
  localtime_r(&mtime, &local);
  // tm_year counts from 1900, so 80 is 1980 and 207 is 2107. The year has seven bits, 0 to 127,
  // and a year outside them would not fit.
  if (local.tm_year < 80) {
    *date = (1 << 5) | 1;  // 1 January 1980
    *time = 0;
  } else if (local.tm_year > 207) {
    *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    *time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
  } else {
    *date = dosDate(local);
    *time = dosTime(local);
  }
  *attributes = attributeArchive;
  // One write bit for anybody is enough to keep a file from being read-only: 0444 sets the
  // attribute, 0464 does not.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) *attributes |= attributeReadOnly;
  return fd;
}

CliFileKind cliFileKind(const char* path, uint64_t* size) {
  struct stat st;
  if (stat(path, &st) != 0) return cliMissing;
  if (size) *size = static_cast<uint64_t>(st.st_size);
  if (S_ISREG(st.st_mode)) return cliRegularFile;
  if (S_ISDIR(st.st_mode)) return cliDirectory;
  return cliOtherFile;
}

CliPathKind cliPathKind(const char* path) {
  struct stat st;
  // A path that cannot be looked at fails later, when it is written, with its own reason.
  if (lstat(path, &st) != 0) return pathMissing;
  if (S_ISREG(st.st_mode)) return pathRegular;
  if (S_ISDIR(st.st_mode)) return pathFolder;
  if (S_ISLNK(st.st_mode)) return pathLink;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return pathDevice;
  if (S_ISFIFO(st.st_mode)) return pathFifo;
  return pathOther;
}

CabinetHandle cliCreateNew(const char* path, bool privateFile, int* detail, bool* exists) {
  int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, privateFile ? 0600 : 0666);
  *exists = fd < 0 && errno == EEXIST;
  if (fd < 0) {
    *detail = errno;
    return -1;
  }
  return fd;
}

bool cliFileStamp(CabinetHandle handle, FileStamp* stamp) {
  struct stat st;
  if (fstat(static_cast<int>(handle), &st) != 0) return false;
  stamp->size = static_cast<uint64_t>(st.st_size);
  // Nanoseconds are included so that two changes within one second differ: 2 s and 5 ns become
  // 2000000005.
  stamp->modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool cliCanRead(const char* path, int* detail) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *detail = errno;
    return false;
  }
  close(fd);
  return true;
}

RegularOpen cliOpenRegular(const char* path, std::FILE** file, std::string* problem) {
  *file = nullptr;
  // Without O_NONBLOCK, opening a FIFO waits for a writer.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *problem = std::strerror(errno);
    return regularCannotOpen;
  }
  struct stat st {};
  // Asks the open descriptor, not the path, so the file checked is the one that will be read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return regularNotRegular;
  }
  // O_NONBLOCK was needed for the open alone; later reads through the FILE should wait as usual.
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *file = fdopen(fd, "rb");
  if (!*file) {
    *problem = std::strerror(errno);
    close(fd);
    return regularCannotOpen;
  }
  return regularOpened;
}

RegularOpen cliOpenRegularIn(const std::string& folder, const char* name, std::FILE** file, std::string* problem) {
  *file = nullptr;
  std::string path = folder + name;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* target = realpath(path.c_str(), nullptr);
    char* home = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    std::string resolved = target ? target : "";
    std::string within = home ? home : "";
    std::free(target);
    std::free(home);
    // A link that leads nowhere fails to open, with its reason.
    if (!resolved.empty()) {
      size_t cut = resolved.rfind('/');
      // Only a target directly in the folder passes: for folder /a/b, /a/b/c.cab is cut to /a/b
      // and accepted, while /a/b/d/c.cab gives /a/b/d and is refused. A cut at 0 keeps the slash,
      // as realpath writes the root.
      if (within.empty() || resolved.substr(0, cut == 0 ? 1 : cut) != within) return regularOutside;
      // Opens the path that was compared, so the link is not followed a second time.
      path = resolved;
    }
  }
  return cliOpenRegular(path.c_str(), file, problem);
}

bool cliRename(const char* from, const char* to, int* detail) {
  if (rename(from, to) != 0) {
    *detail = errno;
    return false;
  }
  return true;
}

bool cliStderrIsTerminal() { return isatty(2) == 1; }

std::string cliErrorText(int detail) { return detail ? std::strerror(detail) : std::string(); }

std::FILE* cliOpenFile(const char* path, const char* mode) { return std::fopen(path, mode); }
