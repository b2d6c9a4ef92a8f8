// A test's stand-in for another program that changes a source while
// tolvex-cli reads it. Preloaded (LD_PRELOAD) into tolvex-cli, it lets
// read() through and, right after the first read that took bytes of the
// file named by TOLVEX_CHANGE_FILE, changes that file as TOLVEX_CHANGE
// says: "shrink" (cut to 1,000 bytes), "grow" (4,096 bytes appended) or
// "rewrite" (its last byte overwritten, the size kept). Once, at the same
// point of every run: no timing, no second process to race with.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> changed{false};

bool isTheFile(int fd, const char* path) {
  struct stat open {}, named {};
  return fstat(fd, &open) == 0 && S_ISREG(open.st_mode) && stat(path, &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

void change(const char* path, const char* how) {
  if (std::strcmp(how, "shrink") == 0) {
    if (truncate(path, 1000) != 0) std::abort();
    return;
  }
  int fd = open(path, O_WRONLY | O_CLOEXEC | (std::strcmp(how, "grow") == 0 ? O_APPEND : 0));
  if (fd < 0) std::abort();
  char bytes[4096];
  std::memset(bytes, 'g', sizeof bytes);
  struct stat st {};
  bool ok = std::strcmp(how, "grow") == 0
                ? write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes)
                : fstat(fd, &st) == 0 && pwrite(fd, "r", 1, st.st_size - 1) == 1;
  close(fd);
  if (!ok) std::abort();
}

void afterRead(int fd, ssize_t got) {
  const char* path = std::getenv("TOLVEX_CHANGE_FILE");
  const char* how = std::getenv("TOLVEX_CHANGE");
  if (got <= 0 || !path || !how || changed.load() || !isTheFile(fd, path)) return;
  if (!changed.exchange(true)) change(path, how);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  using Read = ssize_t (*)(int, void*, size_t);
  static Read next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  ssize_t got = next(fd, buffer, count);
  afterRead(fd, got);
  return got;
}

extern "C" ssize_t __read_chk(int fd, void* buffer, size_t count, size_t) { return read(fd, buffer, count); }
