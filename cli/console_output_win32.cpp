#include "cli/console_output.h"

#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

HANDLE console = INVALID_HANDLE_VALUE;  // the console's screen buffer, opened for this
HANDLE fromProgram = nullptr;           // the pipe's end the thread reads
HANDLE pump = nullptr;
bool outRedirected = false, errRedirected = false;  // file descriptors 1 and 2 write to the pipe

bool isConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// How many of the `n` bytes at `bytes` are whole UTF-8 characters: a
// sequence cut short at the end waits for the next read.
int wholeCharacters(const char* bytes, int n) {
  for (int i = n - 1; i >= 0 && i >= n - 3; --i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if ((c & 0xC0) == 0x80) continue;
    int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return i + length > n ? i : n;
  }
  return n;
}

DWORD WINAPI writeToConsole(void*) {
  char bytes[4096];
  wchar_t wide[4096];
  int kept = 0;
  DWORD got = 0;
  while (ReadFile(fromProgram, bytes + kept, sizeof bytes - kept, &got, nullptr) && got > 0) {
    int n = kept + static_cast<int>(got);
    int whole = wholeCharacters(bytes, n);
    int units = MultiByteToWideChar(CP_UTF8, 0, bytes, whole, wide, 4096);
    DWORD written = 0;
    if (units > 0) WriteConsoleW(console, wide, static_cast<DWORD>(units), &written, nullptr);
    kept = n - whole;
    std::memmove(bytes, bytes + whole, static_cast<size_t>(kept));
  }
  return 0;
}

}  // namespace

void startConsoleOutput() {
  const bool out = isConsole(STD_OUTPUT_HANDLE), err = isConsole(STD_ERROR_HANDLE);
  if (!out && !err) return;
  // Opened anew: taking the pipe's place, standard output's own handle is
  // closed.
  console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
  HANDLE toConsole = nullptr;
  if (console == INVALID_HANDLE_VALUE) return;
  if (!CreatePipe(&fromProgram, &toConsole, nullptr, 0)) {
    CloseHandle(console);
    return;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(toConsole), _O_TEXT);
  pump = fd < 0 ? nullptr : CreateThread(nullptr, 0, writeToConsole, nullptr, 0, nullptr);
  if (!pump) {
    if (fd >= 0) _close(fd);
    else CloseHandle(toConsole);
    CloseHandle(fromProgram);
    CloseHandle(console);
    return;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  outRedirected = out && _dup2(fd, 1) == 0;
  errRedirected = err && _dup2(fd, 2) == 0;
  _close(fd);
  std::atexit(finishConsoleOutput);
}

bool errorsGoToConsole() { return errRedirected || isConsole(STD_ERROR_HANDLE); }

void finishConsoleOutput() {
  if (!pump) return;
  std::fflush(stdout);
  std::fflush(stderr);
  // With every end of the pipe closed, the thread reads its last bytes.
  if (outRedirected) _close(1);
  if (errRedirected) _close(2);
  WaitForSingleObject(pump, 5000);
  CloseHandle(pump);
  pump = nullptr;
}
